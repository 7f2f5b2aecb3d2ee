# Cross-compiles the tools for 64-bit Windows with Debian's mingw-w64 and links them statically,
# so that they need no DLL beyond the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TEX_MINGW_TRIPLET x86_64-w64-mingw32)
# texbatch converts on several threads: the posix thread model gives std::thread (GCC 12's win32
# model has none), with winpthreads linked statically like the rest.
find_program(CMAKE_CXX_COMPILER NAMES ${TEX_MINGW_TRIPLET}-g++-posix REQUIRED)

# The programs' manifests and version records.
find_program(CMAKE_RC_COMPILER NAMES ${TEX_MINGW_TRIPLET}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${TEX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
# The static runtime libraries bring their debug sections, more than half of each program; a
# release program goes without them.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
