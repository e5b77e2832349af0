# Test programs. Each is registered with ctest and listed for the all_tests target, which builds
# every test program and what the tests run (and nothing else: no benchmarks, no tools they do not
# use); `make test` builds that target.
if(KESTRUM_TESTS)
  # The main of every test program: a filter that selects no test fails (platform/testing/RunAllTests.h).
  add_library(kestrum_test_main OBJECT ${CMAKE_SOURCE_DIR}/platform/testing/TestMain.cpp)
  target_include_directories(kestrum_test_main PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(kestrum_test_main PUBLIC GTest::gtest)
endif()

# kestrum_test_needs(<targets...>): what the tests run besides the programs kestrum_test makes (a
# test program registered with add_test, a program or library a test starts or loads).
function(kestrum_test_needs)
  set_property(GLOBAL APPEND PROPERTY KESTRUM_TEST_NEEDS ${ARGN})
endfunction()

# kestrum_test(NAME <name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>] [WINDOW] [SHARDS <n>])
# One test executable, registered with ctest as one test. Every test runs with TZ=UTC and the
# C locale unless it sets its own, and knows where the real instrument files are. A WINDOW test
# gets the window tests' main (app/tests/WindowTestMain.cpp) and runs on an X display of its own
# (tools/with-display.sh), so window tests run side by side like the others. SHARDS n registers a
# long program as n ctest tests <name>_<i>of<n>, each running every n-th of its tests (gtest's
# sharding), so that it is not the one test the others wait for.
function(kestrum_test)
  if(NOT KESTRUM_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "WINDOW" "NAME;SHARDS" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_WINDOW)
    target_link_libraries(${T_NAME} PRIVATE kestrum_window_test_main)
  else()
    target_link_libraries(${T_NAME} PRIVATE kestrum_test_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  # A wait whose outcome a test leaves unchecked is an error (the waits are [[nodiscard]]).
  target_compile_options(${T_NAME} PRIVATE -Werror=unused-result)
  set(command ${T_NAME})
  if(T_WINDOW)
    set(command ${CMAKE_SOURCE_DIR}/tools/with-display.sh $<TARGET_FILE:${T_NAME}>)
  endif()
  set(env "TZ=UTC" "LC_ALL=C.UTF-8" "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config"
          "KESTRUM_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots"
          "KESTRUM_REAL_DATA_DIR=${KESTRUM_REAL_DATA_DIR}" "KESTRUM_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
          "KESTRUM_BINARY_DIR=${CMAKE_BINARY_DIR}" ${T_ENV})
  set(labels)
  if(T_WINDOW)
    set(labels window)
  endif()
  if(NOT T_SHARDS OR T_SHARDS LESS 2)
    add_test(NAME ${T_NAME} COMMAND ${command})
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600 LABELS "${labels}")
  else()
    math(EXPR last "${T_SHARDS} - 1")
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      set(shard ${T_NAME}_${number}of${T_SHARDS})
      add_test(NAME ${shard} COMMAND ${command})
      set_tests_properties(${shard} PROPERTIES
                           ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${index}"
                           TIMEOUT 600 LABELS "${labels}")
    endforeach()
  endif()
  kestrum_test_needs(${T_NAME})
endfunction()

# kestrum_tsan_suite(<test program> [ARGS <arguments...>]): the program's tests run once more
# under ThreadSanitizer. In a build with -DKESTRUM_TSAN=ON it is the ctest test tsan_<program>
# (label tsan) and part of the tsan_suites target; tools/run-tsan.sh configures, builds and runs
# every suite in one build folder. Elsewhere it does nothing.
function(kestrum_tsan_suite program)
  if(NOT KESTRUM_TSAN OR NOT TARGET ${program})
    return()
  endif()
  cmake_parse_arguments(S "" "" "ARGS" ${ARGN})
  add_test(NAME tsan_${program} COMMAND ${program} ${S_ARGS})
  get_test_property(${program} ENVIRONMENT env)
  set_tests_properties(tsan_${program} PROPERTIES ENVIRONMENT "${env};TSAN_OPTIONS=halt_on_error=1"
                       LABELS tsan TIMEOUT 1200)
  set_property(GLOBAL APPEND PROPERTY KESTRUM_TSAN_SUITES ${program})
endfunction()

# After every folder: the targets that build what the tests need.
function(kestrum_test_targets)
  if(NOT KESTRUM_TESTS)
    return()
  endif()
  get_property(needs GLOBAL PROPERTY KESTRUM_TEST_NEEDS)
  add_custom_target(all_tests)
  foreach(t IN LISTS needs)
    if(TARGET ${t})
      add_dependencies(all_tests ${t})
    endif()
  endforeach()
  get_property(suites GLOBAL PROPERTY KESTRUM_TSAN_SUITES)
  add_custom_target(tsan_suites)
  if(suites)
    add_dependencies(tsan_suites ${suites})
  endif()
endfunction()

# Libraries that may never see the window toolkit: a check at configure time keeps it so.
function(kestrum_domain_library target)
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(l IN LISTS libs)
    if(l MATCHES "wx")
      message(FATAL_ERROR "${target} is domain code and must not link ${l}")
    endif()
  endforeach()
endfunction()
