# libFLAC and libdiscid for the Windows build: Debian ships no mingw build of
# them, so ./run compiles their source packages with this toolchain
# (tools/third_party/build_win32.sh) into prefixes under build/third_party/,
# once, and names the folder holding them with CDA_WIN32_THIRD_PARTY_DIR.
# pkg-config finds them there and only there: the build machine's own .pc
# files are not for this target.
set(CDA_WIN32_THIRD_PARTY_DIR "" CACHE PATH "Folder of the win32 builds of Debian source packages (./run passes it)")
if(NOT CDA_WIN32_THIRD_PARTY_DIR)
  message(FATAL_ERROR "CDA_WIN32_THIRD_PARTY_DIR is not set: the folder of libFLAC's and libdiscid's win32 "
                      "builds (./run build win32 builds them and passes it)")
endif()
set(win32_prefixes ${CDA_WIN32_THIRD_PARTY_DIR}/flac-win32 ${CDA_WIN32_THIRD_PARTY_DIR}/libdiscid-win32)
list(TRANSFORM win32_prefixes APPEND /lib/pkgconfig OUTPUT_VARIABLE win32_pkgconfig)
list(JOIN win32_pkgconfig ":" win32_pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} "${win32_pkgconfig}")
unset(ENV{PKG_CONFIG_PATH})
# Their libraries are found as the toolchain's are, in a root of the search.
list(APPEND CMAKE_FIND_ROOT_PATH ${win32_prefixes})

pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET GLOBAL flac)
# The static library's declarations carry no dllimport only with this.
target_compile_definitions(PkgConfig::FLAC INTERFACE FLAC__NO_DLL)
# Its header's build copy declares no dllimport (tools/third_party/libdiscid/).
pkg_check_modules(DISCID REQUIRED IMPORTED_TARGET GLOBAL libdiscid)
