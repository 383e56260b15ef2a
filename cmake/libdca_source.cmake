# libdca compiled here from Debian's source package (apt-get source libdca),
# which ./run unpacks under build/third_party/ and names with
# CDA_LIBDCA_SOURCE_DIR. Nothing of it is kept in the repository; our patches
# to it (tools/third_party/libdca/) are applied to a copy in the build folder,
# as Debian applies its own.
#
# The Windows build has no other libdca: Debian ships no mingw build of it.
# Elsewhere it is the DTS decoder's copy, built for speed (Debian's generic
# build spends most of a DTS track's decoding in the QMF synthesis); the
# plug-in keeps Debian's shared library.
set(CDA_LIBDCA_SOURCE_DIR "" CACHE PATH "Unpacked libdca source package (apt-get source libdca)")
if(NOT CDA_LIBDCA_SOURCE_DIR OR NOT EXISTS ${CDA_LIBDCA_SOURCE_DIR}/libdca/parse.c)
  message(FATAL_ERROR "CDA_LIBDCA_SOURCE_DIR (${CDA_LIBDCA_SOURCE_DIR}) is no unpacked libdca source package "
                      "(./run fetches it into build/third_party/ and passes it)")
endif()
find_program(CDA_PATCH patch REQUIRED)

set(_cda_libdca_patches
  ${CMAKE_SOURCE_DIR}/tools/third_party/libdca/qmf-fast-cosine-modulation.patch
  ${CMAKE_SOURCE_DIR}/tools/third_party/libdca/qmf-avx2-variant.patch
  ${CMAKE_SOURCE_DIR}/tools/third_party/libdca/bitstream-cache.patch
  ${CMAKE_SOURCE_DIR}/tools/third_party/libdca/huffman-lookup.patch
  ${CMAKE_SOURCE_DIR}/tools/third_party/libdca/table-index-bounds.patch)
set(_cda_libdca_tree ${CMAKE_BINARY_DIR}/third_party/libdca)
set(_cda_libdca_sources bitstream.c parse.c downmix.c)
file(GLOB _cda_libdca_originals ${CDA_LIBDCA_SOURCE_DIR}/libdca/*.c ${CDA_LIBDCA_SOURCE_DIR}/libdca/*.h
                                ${CDA_LIBDCA_SOURCE_DIR}/include/*.h)
list(TRANSFORM _cda_libdca_sources PREPEND ${_cda_libdca_tree}/libdca/ OUTPUT_VARIABLE _cda_libdca_patched)
set(_cda_libdca_apply)
foreach(patch IN LISTS _cda_libdca_patches)
  list(APPEND _cda_libdca_apply COMMAND ${CDA_PATCH} --batch --quiet -p1 -d ${_cda_libdca_tree} -i ${patch})
endforeach()
add_custom_command(OUTPUT ${_cda_libdca_patched}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_cda_libdca_tree}/libdca ${_cda_libdca_tree}/include
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CDA_LIBDCA_SOURCE_DIR}/libdca ${_cda_libdca_tree}/libdca
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CDA_LIBDCA_SOURCE_DIR}/include ${_cda_libdca_tree}/include
  ${_cda_libdca_apply}
  DEPENDS ${_cda_libdca_patches} ${_cda_libdca_originals}
  COMMENT "libdca: the source package with our patches"
  VERBATIM)

# The package has no generated configure script; these are the answers it
# would give here: float samples, no memalign (malloc's alignment
# suffices), no debug tracing.
file(CONFIGURE OUTPUT ${_cda_libdca_tree}/config/config.h CONTENT [[
/* libdca build settings (written by CMake). */
#define PACKAGE "libdca"
#define STDC_HEADERS 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define SIZEOF_VOIDP @CMAKE_SIZEOF_VOID_P@
/* #undef WORDS_BIGENDIAN */
/* #undef HAVE_MEMALIGN */
/* #undef LIBDCA_FIXED */
/* #undef LIBDCA_DOUBLE */
/* #undef DEBUG */
]] @ONLY)
if(CMAKE_C_BYTE_ORDER STREQUAL "BIG_ENDIAN")
  message(FATAL_ERROR "libdca's build settings here are for little-endian machines")
endif()

add_library(cda_libdca_source STATIC ${_cda_libdca_patched})
target_include_directories(cda_libdca_source
  PRIVATE ${_cda_libdca_tree}/config ${_cda_libdca_tree}/libdca ${_cda_libdca_tree}/include)
target_include_directories(cda_libdca_source SYSTEM INTERFACE ${_cda_libdca_tree}/include)
# Third-party code, built as its authors wrote it; its warnings are not ours
# to fix. Its messages on standard error are dropped (libdca_quiet_stdio.h).
target_compile_options(cda_libdca_source PRIVATE -w -include ${CMAKE_CURRENT_LIST_DIR}/libdca_quiet_stdio.h)
# Built for speed, for every machine of the target: -O3 vectorises the
# synthesis filter with SSE2, which every x86-64 has (and with AVX2 where
# the processor has it, chosen at load time: qmf-avx2-variant.patch); the
# 32-bit Windows build asks for SSE2 (a Pentium 4 or later) and does its
# floating point there instead of on the x87 stack.
target_compile_options(cda_libdca_source PRIVATE -O3)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  target_compile_options(cda_libdca_source PRIVATE -msse2 -mfpmath=sse)
endif()
# One section for each function and table, so that a module that calls only
# the header parse (cda.plg's DTS detection) can leave the decoder out at its
# link. The Windows linker keeps every section an unwind table points to, and
# C needs none of those: no exception passes through libdca.
target_compile_options(cda_libdca_source PRIVATE -ffunction-sections -fdata-sections)
if(WIN32)
  target_compile_options(cda_libdca_source PRIVATE -fno-asynchronous-unwind-tables)
endif()
if(NOT WIN32)
  target_link_libraries(cda_libdca_source PRIVATE m)
endif()
