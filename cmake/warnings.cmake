# The project's warning set, as an INTERFACE target that each of the
# project's own targets links; third-party code (GoogleTest, libdca's
# Windows build) is compiled without it.
add_library(cda_warnings INTERFACE)
target_compile_options(cda_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  $<$<BOOL:${CDA_WARNINGS_AS_ERRORS}>:-Werror>)

# Fails the configure step when a library or program in `dir` or below does
# not link cda_warnings.
function(cda_check_warnings_in dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$")
      get_target_property(libraries ${target} LINK_LIBRARIES)
      if(NOT "cda_warnings" IN_LIST libraries)
        message(FATAL_ERROR "${target} (${dir}) does not link cda_warnings")
      endif()
    endif()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    cda_check_warnings_in(${child})
  endforeach()
endfunction()

# The same for every folder of the project's own sources under the top one
# (GoogleTest's sources lie outside the tree).
function(cda_check_warnings)
  get_property(folders DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${folder}" ours)
    if(ours)
      cda_check_warnings_in(${folder})
    endif()
  endforeach()
endfunction()
