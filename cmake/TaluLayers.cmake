# Layers the build enforces. No target has the whole source tree on its
# include path: each folder gets an include root of its own that holds only
# that folder (a link named after it), every target of the folder sees that
# root, and a library hands it on to whoever links it. A folder therefore
# reaches another folder's headers only by linking one of its libraries, and
# the libraries link only the layers beneath them (scripts/check-layers
# checks the includes against that order).

set(TALU_LAYER_ROOTS ${CMAKE_BINARY_DIR}/layer-include-roots)

function(_talu_targets_of_directory dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    _talu_targets_of_directory(${subdir} nested)
    list(APPEND targets ${nested})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives every target defined under FOLDER (a top-level folder) the include
# root of that folder.
function(talu_give_layer_include_root folder)
  set(root ${TALU_LAYER_ROOTS}/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  _talu_targets_of_directory(${CMAKE_SOURCE_DIR}/${folder} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${target} INTERFACE ${root})
    elseif(type MATCHES "LIBRARY$")
      target_include_directories(${target} PUBLIC ${root})
    elseif(type STREQUAL "EXECUTABLE")
      target_include_directories(${target} PRIVATE ${root})
    endif()
  endforeach()
endfunction()
