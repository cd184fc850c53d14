# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the posix
# threads variant, which std::thread needs) and runs what it builds under
# Wine. Used by the preset "windows".
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No runtime DLLs beside the executables: libstdc++, libgcc and
# winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs the tests, and GoogleTest's discovery, on this machine: in a
# prefix of the build's own (made by the first run, or beforehand with
# "wineboot -i"), quietly, without the Mono and Gecko installers. The
# 64-bit loader directly, since without 32-bit Wine the "wine" wrapper only
# hands over to it.
#
# Wine maps pages at fixed addresses in every process it starts (the shared
# user data at 0x7FFE0000 among them). With the address space laid out at
# random, a new process now and then finds one taken and dies in its start
# ("failed to map the shared user data: c0000018"; CreateProcess in the
# test then fails with error 1359): here about once in 3,000 starts. So
# Wine runs with the layout fixed (setarch -R, from util-linux), which the
# processes it starts inherit.
find_program(TREVIK_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(TREVIK_SETARCH setarch NO_CMAKE_FIND_ROOT_PATH)
set(trevik_fixed_layout "")
if(TREVIK_SETARCH)
  set(trevik_fixed_layout ${TREVIK_SETARCH} x86_64 -R)
endif()
if(TREVIK_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all
      "WINEDLLOVERRIDES=mscoree,mshtml=" ${trevik_fixed_layout} ${TREVIK_WINE})
endif()
