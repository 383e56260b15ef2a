# libdca for the Windows build. Debian ships no mingw build of it, so the
# library is compiled here from Debian's source package (apt-get source
# libdca), which ./run unpacks under build/third_party/ and names with
# CDA_LIBDCA_SOURCE_DIR. Nothing of it is kept in the repository.
set(CDA_LIBDCA_SOURCE_DIR "" CACHE PATH "Unpacked libdca source package (apt-get source libdca)")
if(NOT CDA_LIBDCA_SOURCE_DIR)
  message(FATAL_ERROR "CDA_LIBDCA_SOURCE_DIR is not set: the unpacked libdca source package "
                      "(./run build win32 fetches it and passes it)")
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
  ${CDA_LIBDCA_SOURCE_DIR}/libdca/bitstream.c
  ${CDA_LIBDCA_SOURCE_DIR}/libdca/parse.c
  ${CDA_LIBDCA_SOURCE_DIR}/libdca/downmix.c)
target_include_directories(cda_libdca_win32
  PRIVATE ${CMAKE_BINARY_DIR}/third_party/libdca ${CDA_LIBDCA_SOURCE_DIR}/libdca ${CDA_LIBDCA_SOURCE_DIR}/include)
target_include_directories(cda_libdca_win32 SYSTEM INTERFACE ${CDA_LIBDCA_SOURCE_DIR}/include)
# Third-party code, built as its authors wrote it; its warnings are not ours
# to fix. Its messages on standard error are dropped (libdca_quiet_stdio.h).
target_compile_options(cda_libdca_win32 PRIVATE -w -include ${CMAKE_CURRENT_LIST_DIR}/libdca_quiet_stdio.h)
add_library(cda::libdca ALIAS cda_libdca_win32)
