# The include-direction check on small trees of its own: it passes a tree
# whose includes point one way and fails one with a circle, naming it.
#   cmake -DCHECK=<check_include_directions.cmake> -DWORK=<scratch folder> -P check_include_directions_test.cmake
cmake_minimum_required(VERSION 3.25)

# tree(NAME "path|line" ...): a fresh tree WORK/NAME, each file holding its
# line (an include, or nothing).
function(tree name)
  file(REMOVE_RECURSE ${WORK}/${name})
  foreach(entry IN LISTS ARGN)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 path)
    list(GET parts 1 text)
    file(WRITE ${WORK}/${name}/${path} "${text}\n")
  endforeach()
endfunction()

# check(NAME EXPECTED_RESULT [TEXT ...]): runs the check on WORK/NAME; its
# exit status is 0 or not as EXPECTED_RESULT says (pass or fail), and its
# output holds each TEXT.
function(check name expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK}/${name} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(output "${out}${err}")
  if(expected STREQUAL "pass" AND NOT result EQUAL 0)
    message(FATAL_ERROR "${name}: the check failed a tree without a circle:\n${output}")
  endif()
  if(expected STREQUAL "fail" AND result EQUAL 0)
    message(FATAL_ERROR "${name}: the check passed a tree with a circle:\n${output}")
  endif()
  foreach(text IN LISTS ARGN)
    string(FIND "${output}" "${text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}: the check's output lacks \"${text}\":\n${output}")
    endif()
  endforeach()
endfunction()

# One way down, a folder and its subfolder included from above; a system
# header, a header of no folder here and one of the build folder make no
# edges.
tree(one_way
  "app/main.cpp|#include \"lib/lib.h\""
  "lib/lib.h|#include \"lib/sub/part.h\""
  "lib/sub/part.h|#include <vector>"
  "lib/sub/other.cpp|#include \"gtest/gtest.h\""
  "build/gen/made.h|#include \"app/main.h\""
  "app/main.h|")
check(one_way pass "includes point one way among 3 folders")

# Two folders that include each other.
tree(pair
  "a/x.h|#include \"b/y.h\""
  "b/y.cpp|#include \"a/x.h\""
  "b/y.h|")
check(pair fail "folders include each other: a -> b -> a" "a/x.h: #include \"b/y.h\"" "b/y.cpp: #include \"a/x.h\"")

# A circle through three folders, one of them a subfolder of another.
tree(circle
  "a/x.h|#include \"a/inner/y.h\""
  "a/inner/y.h|#include \"c/z.h\""
  "c/z.h|#include \"a/x.h\"")
check(circle fail "a -> a/inner -> c -> a" "a/x.h: #include \"a/inner/y.h\"" "a/inner/y.h: #include \"c/z.h\""
  "c/z.h: #include \"a/x.h\"" "1 circle(s)")
