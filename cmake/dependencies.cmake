# Third-party libraries, all from Debian packages.
find_package(PkgConfig REQUIRED)

# The DTS decoder's libdca: Debian's static library, or, with this option,
# one compiled from Debian's source package for speed (libdca_source.cmake;
# ./run and CI choose it). The Windows build has only the latter.
option(CDA_LIBDCA_FROM_SOURCE "Build the DTS decoder's libdca from its Debian source package" OFF)

if(NOT WIN32)
  pkg_check_modules(LIBDCA REQUIRED IMPORTED_TARGET libdca)
  pkg_check_modules(LIBCDIO REQUIRED IMPORTED_TARGET libcdio)
  add_library(cda::libdca ALIAS PkgConfig::LIBDCA)
  add_library(cda::libcdio ALIAS PkgConfig::LIBCDIO)
  if(CDA_LIBDCA_FROM_SOURCE)
    include(${CMAKE_CURRENT_LIST_DIR}/libdca_source.cmake)
  endif()
else()
  set(CDA_LIBDCA_FROM_SOURCE ON CACHE BOOL "" FORCE)
  include(${CMAKE_CURRENT_LIST_DIR}/libdca_source.cmake)
  add_library(cda::libdca ALIAS cda_libdca_source)
  include(${CMAKE_CURRENT_LIST_DIR}/third_party_win32.cmake)
endif()

# GoogleTest is built from Debian's source package so every preset, the
# cross-compiled one included, gets a matching build.
if(CDA_BUILD_TESTS)
  set(CDA_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian googletest)")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${CDA_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  include(GoogleTest)
endif()
