# Cross-compiles for 64-bit ARM Linux (arm64) with Debian's
# g++-aarch64-linux-gnu and runs what it builds under qemu-user's
# qemu-aarch64 (Debian: qemu-user). Used by the preset "arm64".
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Linked statically, as the Windows executables are: they run on any arm64
# Linux, whatever its C and C++ runtimes (a small board's system is often
# older than this compiler's libstdc++), and qemu-aarch64 runs them, and the
# tests, with no sysroot. A sysroot ("qemu-aarch64 -L /usr/aarch64-linux-gnu")
# would be needed for dynamic executables, and qemu then looks up every
# absolute path the program opens or examines in the sysroot first: the rule
# that an existing absolute path is the list file would be tested against
# another tree. -static-pie keeps the executables position independent, as
# the compiler's default is.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-pie")

# qemu-aarch64 runs the tests, and GoogleTest's discovery, on this machine;
# the end-to-end tests start the executables through it as well (see
# tests/CMakeLists.txt), since without binfmt_misc the kernel cannot start an
# arm64 executable itself. qemu-user forwards signals to the program it
# runs, so Ctrl-C (SIGINT) reaches it.
find_program(TREVIK_QEMU NAMES qemu-aarch64 qemu-aarch64-static NO_CMAKE_FIND_ROOT_PATH)
if(TREVIK_QEMU AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TREVIK_QEMU})
endif()
