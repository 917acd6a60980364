# The Debian package of the Linux programs, built by CPack from the install
# rules (scripts/package drives it with Debian's build flags and a fixed
# SOURCE_DATE_EPOCH). The name, version and file name all come from the
# project's version in the top CMakeLists.txt.
include(GNUInstallDirs)

set(TALU_PACKAGE_NAME talu-network-check)
set(TALU_PACKAGE_MAINTAINER "Talu network check developers <dev@talu-p2p.example>")
set(TALU_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${TALU_PACKAGE_NAME})

# A native package: its changelog is changelog.gz, dated with the build's
# SOURCE_DATE_EPOCH (string(TIMESTAMP) honours it), so that the same commit
# gives the same file.
string(TIMESTAMP TALU_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in
               ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
# gzip -n: no name and no time stamp in the header.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(talu_package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright
              ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${TALU_PACKAGE_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TALU_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT ${TALU_PACKAGE_MAINTAINER})
set(CPACK_STRIP_FILES ON)
# Only the default install: the lab's daemons (component "responders") are
# test servers and stay out of the user's package.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_NAME ${TALU_PACKAGE_NAME})
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TALU_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: the window's text is Chinese and needs a CJK
# font, and Qt loads its platform plug-ins (X11, Wayland) at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, qt6-qpa-plugins")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network environment check for the Talu peer-to-peer client")
# CPack puts the summary in front as the synopsis and indents these lines
# itself; an empty line starts a new paragraph.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Talu network check tells whether this computer's network lets the Talu
client reach its servers and its peers. In one run it checks the Internet
connection, port mapping on the home gateway (UPnP), the NAT type (STUN),
the client's two scheduler services (UDP) and its peer protocol in three
encodings (TCP), and shows one row per check with its result.

It opens a window when a display is available and otherwise shows the same
table in the terminal. Running it sends STUN, SSDP and UPnP requests to the
built-in servers and to every default gateway.")
include(CPack)
