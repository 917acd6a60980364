# Shared part of the Windows cross toolchains; the file that includes it sets
# TALU_MINGW_TRIPLE. The -posix compilers: only their thread model has
# std::thread, std::mutex and std::condition_variable.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.0)

set(CMAKE_C_COMPILER ${TALU_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TALU_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TALU_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TALU_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The .exe files need no MinGW DLLs beside them; the PE time stamp stays out
# so that the same source gives the same file.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

# CTest runs the test programs through Wine (scripts/test windows sets up the
# prefix and the network namespace around it).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
