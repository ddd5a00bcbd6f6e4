# Cross-compiling for 64-bit Windows with Debian's mingw-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# wine, with the address space laid out without randomisation: now and then
# (about one start in a few thousand) a randomised layout takes the address
# that wine maps its shared user data at, and that start dies at once,
# printing nothing ("failed to map the shared user data: c0000018" with
# WINEDEBUG=err+all), status 1. Every place that runs the Windows binary in
# the tests starts wine this way.
set(CMAKE_CROSSCOMPILING_EMULATOR setarch -R wine)
