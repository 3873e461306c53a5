# Fails when a test of the build has no time limit of its own: a test
# without one that waits for ever would stop the whole suite.
#
#     cmake -DBUILD_DIRECTORY=build/release -P time_limits.cmake
#
# Reads the test files that CMake generated for ctest, as ctest reads them,
# with the two commands they use redefined to record instead of register.
# ctest --show-only would list the same, but it writes its log into the
# build tree, which the suite running beside it is writing.
cmake_minimum_required(VERSION 3.25)

function(add_test name)
  set_property(GLOBAL APPEND PROPERTY registered_tests "${name}")
endfunction()

# Only the presence of TIMEOUT with a positive value matters here; other
# values may hold semicolons and split, which leaves TIMEOUT and its number
# next to each other all the same.
function(set_tests_properties)
  set(names "")
  set(arguments ${ARGN})
  list(FIND arguments PROPERTIES properties_at)
  if(properties_at LESS 0)
    return()
  endif()
  list(SUBLIST arguments 0 ${properties_at} names)
  list(FIND arguments TIMEOUT timeout_at)
  if(timeout_at LESS properties_at)
    return()
  endif()
  math(EXPR value_at "${timeout_at} + 1")
  list(LENGTH arguments length)
  if(value_at GREATER_EQUAL length)
    return()
  endif()
  list(GET arguments ${value_at} value)
  if(value MATCHES "^[0-9]+(\\.[0-9]*)?$" AND value GREATER 0)
    set_property(GLOBAL APPEND PROPERTY limited_tests ${names})
  endif()
endfunction()

function(subdirs)
  foreach(directory ${ARGN})
    if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/${directory}/CTestTestfile.cmake")
      include("${CMAKE_CURRENT_LIST_DIR}/${directory}/CTestTestfile.cmake")
    endif()
  endforeach()
endfunction()

if(NOT EXISTS "${BUILD_DIRECTORY}/CTestTestfile.cmake")
  message(FATAL_ERROR "no CTestTestfile.cmake in ${BUILD_DIRECTORY}")
endif()
include("${BUILD_DIRECTORY}/CTestTestfile.cmake")

get_property(registered GLOBAL PROPERTY registered_tests)
get_property(limited GLOBAL PROPERTY limited_tests)
list(LENGTH registered registered_count)
if(registered_count EQUAL 0)
  message(FATAL_ERROR "no test found under ${BUILD_DIRECTORY}")
endif()
set(unlimited ${registered})
if(limited)
  list(REMOVE_ITEM unlimited ${limited})
endif()
if(unlimited)
  list(JOIN unlimited "\n  " listed)
  message(FATAL_ERROR "tests without a TIMEOUT of their own:\n  ${listed}")
endif()
message(STATUS "every test has a time limit")
