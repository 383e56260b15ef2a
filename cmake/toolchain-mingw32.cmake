# Cross build for 32-bit Windows with Debian's mingw-w64 (posix threads).
# Programs built here run on the build machine under wine, through the
# project's wrapper, so ctest and test discovery work as on Linux.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CDA_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${CDA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CDA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CDA_MINGW_PREFIX}-windres)
set(CMAKE_AR ${CDA_MINGW_PREFIX}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${CDA_MINGW_PREFIX}-ranlib CACHE FILEPATH "")
set(CDA_DLLTOOL ${CDA_MINGW_PREFIX}-dlltool CACHE FILEPATH "dlltool that makes import libraries from .def files")
set(CDA_OBJDUMP ${CDA_MINGW_PREFIX}-objdump CACHE FILEPATH "objdump that reads PE tables")

# GCC 12's object-size analysis misreads libstdc++'s own inlined copies in
# this target's headers (vector::insert of a few bytes reported as writing
# past a 4-byte block): those two warnings still show, but do not fail the build.
set(CMAKE_CXX_FLAGS_INIT "-Wno-error=stringop-overflow -Wno-error=restrict")
# <math.h> gives M_PI and its kin in strict C++ modes only when asked, as
# glibc's does unasked.
string(APPEND CMAKE_CXX_FLAGS_INIT " -D_USE_MATH_DEFINES")

set(CMAKE_FIND_ROOT_PATH /usr/${CDA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The toolchain's runtime is linked in, so every DLL and program needs only
# system DLLs and the framework's own libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine/run-wine)
