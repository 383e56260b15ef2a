# libdca for the Windows build. Debian ships no mingw build of it, so the
# library is compiled here from Debian's source package, which ./run unpacks
# under build/third_party/ (apt-get source libdca). Nothing of it is kept in
# the repository.
file(GLOB _cda_libdca_candidates LIST_DIRECTORIES true
     ${CMAKE_SOURCE_DIR}/build/third_party/libdca-*)
set(_cda_libdca_default "")
if(_cda_libdca_candidates)
  list(SORT _cda_libdca_candidates ORDER DESCENDING)
  list(GET _cda_libdca_candidates 0 _cda_libdca_default)
endif()
set(CDA_LIBDCA_SOURCE "${_cda_libdca_default}" CACHE PATH
    "Unpacked libdca source package (apt-get source libdca)")
if(NOT EXISTS "${CDA_LIBDCA_SOURCE}/libdca/parse.c" OR NOT EXISTS "${CDA_LIBDCA_SOURCE}/include/dca.h")
  message(FATAL_ERROR "libdca sources not found (CDA_LIBDCA_SOURCE='${CDA_LIBDCA_SOURCE}'); "
                      "./run fetches them into build/third_party/")
endif()

# The package has no generated configure script; these are the answers it
# would give for i686 Windows: little-endian, float samples, no memalign
# (malloc's alignment suffices), no debug tracing.
set(_cda_libdca_config ${CMAKE_BINARY_DIR}/third_party/libdca/config.h)
file(CONFIGURE OUTPUT ${_cda_libdca_config} CONTENT [[
/* libdca build settings for i686-w64-mingw32 (written by CMake). */
#define PACKAGE "libdca"
#define STDC_HEADERS 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define HAVE_IO_H 1
#define HAVE_SYS_TIMEB_H 1
#define HAVE_FTIME 1
#define SIZEOF_VOIDP 4
/* #undef WORDS_BIGENDIAN */
/* #undef HAVE_MEMALIGN */
/* #undef LIBDCA_FIXED */
/* #undef LIBDCA_DOUBLE */
/* #undef DEBUG */
]])

add_library(cda_libdca_win32 STATIC
  ${CDA_LIBDCA_SOURCE}/libdca/bitstream.c
  ${CDA_LIBDCA_SOURCE}/libdca/parse.c
  ${CDA_LIBDCA_SOURCE}/libdca/downmix.c)
target_include_directories(cda_libdca_win32
  PRIVATE ${CMAKE_BINARY_DIR}/third_party/libdca ${CDA_LIBDCA_SOURCE}/libdca ${CDA_LIBDCA_SOURCE}/include)
target_include_directories(cda_libdca_win32 SYSTEM INTERFACE ${CDA_LIBDCA_SOURCE}/include)
# Third-party code: built as its authors wrote it, our warning set does not apply.
set_target_properties(cda_libdca_win32 PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
target_compile_options(cda_libdca_win32 PRIVATE -w)
add_library(cda::libdca ALIAS cda_libdca_win32)
