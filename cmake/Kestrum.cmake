# Test programs. Each is registered with ctest and listed for the all_tests target, which builds
# every test program and what the tests run (and nothing else: no benchmarks, no tools they do not
# use); `make test` builds that target.
if(KESTRUM_TESTS)
  # The main of every test program: a filter that selects no test fails (platform/testing/RunAllTests.h).
  # Found beside this file, so that projects built with this module alone (the layering check) have it.
  get_filename_component(_kestrum_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  add_library(kestrum_test_main OBJECT ${_kestrum_root}/platform/testing/TestMain.cpp)
  target_include_directories(kestrum_test_main PRIVATE ${_kestrum_root})
  target_link_libraries(kestrum_test_main PUBLIC GTest::gtest)
endif()

# kestrum_test_needs(<targets...>): what the tests run besides the programs kestrum_test makes (a
# test program registered with add_test, a program or library a test starts or loads).
function(kestrum_test_needs)
  set_property(GLOBAL APPEND PROPERTY KESTRUM_TEST_NEEDS ${ARGN})
endfunction()

# kestrum_test(NAME <name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>] [WINDOW] [SHARDS <n>]
#              [SCREEN <WxH>] [WINDOW_MANAGER | WAYLAND])
# One test executable, registered with ctest as one test. Every test runs with TZ=UTC and the
# C locale unless it sets its own, and knows where the real instrument files are. A WINDOW test
# gets the window tests' main (app/tests/WindowTestMain.cpp) and runs on an X display of its own
# (tools/with-display.sh), so window tests run side by side like the others. SHARDS n registers a
# long program as n ctest tests <name>_<i>of<n>, each running every n-th of its tests (gtest's
# sharding), so that it is not the one test the others wait for. SCREEN gives a WINDOW test's
# screen its size, WINDOW_MANAGER runs a window manager on it, WAYLAND a Wayland compositor whose
# client the program is (tools/with-display.sh); the program is compiled with KESTRUM_TEST_SCREEN
# naming them ("1366x768 openbox", "1366x768 weston") and KESTRUM_WITH_DISPLAY, so that started by
# hand it can run itself on such a screen (app/tests/OwnScreen.h).
function(kestrum_test)
  if(NOT KESTRUM_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "WINDOW;WINDOW_MANAGER;WAYLAND" "NAME;SHARDS;SCREEN" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_WINDOW)
    target_link_libraries(${T_NAME} PRIVATE kestrum_window_test_main)
  else()
    target_link_libraries(${T_NAME} PRIVATE kestrum_test_main)
  endif()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${T_NAME} PROPERTIES KESTRUM_TEST ON)
  # A wait whose outcome a test leaves unchecked is an error (the waits are [[nodiscard]]).
  target_compile_options(${T_NAME} PRIVATE -Werror=unused-result)
  if(KESTRUM_SANITIZE OR KESTRUM_TSAN)
    # The tests' own sources unoptimised: under a sanitizer a file of many tests compiles three to
    # four times faster at -O0 than at -O1, and the code under test, built elsewhere, keeps its level.
    target_compile_options(${T_NAME} PRIVATE -O0)
  endif()
  if(KESTRUM_SANITIZE)
    # The checks for undefined behaviour are for the code under test, built elsewhere with them; in
    # the tests' own sources (the test framework's expansions, mostly) they cost a third of the
    # compile time. AddressSanitizer stays: a fixture written past its end is still caught.
    target_compile_options(${T_NAME} PRIVATE -fno-sanitize=undefined,float-cast-overflow)
  endif()
  set(command ${T_NAME})
  if(T_WINDOW)
    set(display)
    set(screen)
    if(T_SCREEN)
      list(APPEND display --screen ${T_SCREEN})
      set(screen ${T_SCREEN})
    endif()
    if(T_WINDOW_MANAGER)
      list(APPEND display --window-manager)
      if(NOT screen)
        set(screen 1600x1000)
      endif()
      string(APPEND screen " openbox")
    elseif(T_WAYLAND)
      list(APPEND display --wayland)
      if(NOT screen)
        set(screen 1600x1000)
      endif()
      string(APPEND screen " weston")
    endif()
    if(screen)
      target_compile_definitions(${T_NAME} PRIVATE "KESTRUM_TEST_SCREEN=\"${screen}\""
                                 "KESTRUM_WITH_DISPLAY=\"${CMAKE_SOURCE_DIR}/tools/with-display.sh\"")
    endif()
    set(command ${CMAKE_SOURCE_DIR}/tools/with-display.sh ${display} $<TARGET_FILE:${T_NAME}>)
  endif()
  # ctest ends a test program after this many seconds; the window tests' watchdog names a test
  # that stands still before that (app/tests/TestWatchdog.h).
  set(timeout 600)
  set(env "TZ=UTC" "LC_ALL=C.UTF-8" "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config"
          "KESTRUM_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots"
          "KESTRUM_REAL_DATA_DIR=${KESTRUM_REAL_DATA_DIR}" "KESTRUM_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
          "KESTRUM_BINARY_DIR=${CMAKE_BINARY_DIR}" "KESTRUM_TEST_TIMEOUT=${timeout}" ${T_ENV})
  # The window tests are the longest, the sharded ones longest of all: on a clean clone ctest knows
  # no test's time yet and starts them first, so that the run does not end waiting on one begun late.
  set(labels)
  set(cost 0)
  if(T_WINDOW)
    set(labels window)
    set(cost 10)
    if(T_SHARDS GREATER 1)
      set(cost 20)
    endif()
  endif()
  if(NOT T_SHARDS OR T_SHARDS LESS 2)
    add_test(NAME ${T_NAME} COMMAND ${command})
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${timeout} LABELS "${labels}" COST ${cost})
  else()
    math(EXPR last "${T_SHARDS} - 1")
    foreach(index RANGE ${last})
      math(EXPR number "${index} + 1")
      set(shard ${T_NAME}_${number}of${T_SHARDS})
      add_test(NAME ${shard} COMMAND ${command})
      set_tests_properties(${shard} PROPERTIES
                           ENVIRONMENT "${env};GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${index}"
                           TIMEOUT ${timeout} LABELS "${labels}" COST ${cost})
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

# Libraries that may never see the window toolkit (wx, or GTK under it): a check at configure time
# keeps it so.
function(kestrum_domain_library target)
  get_target_property(libs ${target} LINK_LIBRARIES)
  foreach(l IN LISTS libs)
    if(l MATCHES "wx|GTK")
      message(FATAL_ERROR "${target} is domain code and must not link ${l}")
    endif()
  endforeach()
endfunction()

# kestrum_check_layering(FOLDERS <folder>... [TESTS_MAY_USE <folder>...]): the folders in their
# order, each of which may use only itself and the folders before it. A target of one folder that
# links a target of a later one fails the configure, naming both, and so does a source file that
# includes a header of a later folder. Test programs, which nothing links, and the sources under a
# tests/ folder may also use the TESTS_MAY_USE folders (the tools that write test data).
function(kestrum_check_layering)
  cmake_parse_arguments(L "" "" "FOLDERS;TESTS_MAY_USE" ${ARGN})
  set(order ${L_FOLDERS})
  # Every target of the folders added (all, or those KESTRUM_PARTS names), by its top-level folder.
  set(targets)
  get_property(dirs DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY SUBDIRECTORIES)
  while(dirs)
    list(POP_FRONT dirs dir)
    file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${dir})
    string(REGEX REPLACE "/.*" "" folder "${folder}")
    get_property(defined DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS defined)
      set(_layer_${t} ${folder})
      list(APPEND targets ${t})
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
  endwhile()
  set(faults)
  foreach(t IN LISTS targets)
    list(FIND order ${_layer_${t}} mine)
    get_target_property(type ${t} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(usage ${t} INTERFACE_LINK_LIBRARIES)
    if(usage)
      list(APPEND links ${usage})
    endif()
    foreach(l IN LISTS links)
      # Private links of a static library reach its users as $<LINK_ONLY:x>.
      if(l MATCHES "^\\$<LINK_ONLY:([^>$]+)>$")
        set(l ${CMAKE_MATCH_1})
      endif()
      if(NOT TARGET ${l})
        continue()
      endif()
      get_target_property(aliased ${l} ALIASED_TARGET)
      if(aliased)
        set(l ${aliased})
      endif()
      if(NOT DEFINED _layer_${l})
        continue()   # imported: not the project's
      endif()
      list(FIND order ${_layer_${l}} theirs)
      get_target_property(test ${t} KESTRUM_TEST)
      if(test AND _layer_${l} IN_LIST L_TESTS_MAY_USE)
        continue()
      endif()
      if(theirs GREATER mine)
        list(APPEND faults "${t} (${_layer_${t}}/) links ${l} (${_layer_${l}}/)")
      endif()
    endforeach()
  endforeach()
  foreach(folder IN LISTS order)
    list(FIND order ${folder} mine)
    file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE ${CMAKE_SOURCE_DIR}
         ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.hpp ${CMAKE_SOURCE_DIR}/${folder}/*.c
         ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.in)
    foreach(f IN LISTS sources)
      file(STRINGS ${CMAKE_SOURCE_DIR}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][a-z0-9_]+/")
      foreach(line IN LISTS lines)
        string(REGEX MATCH "include[ \t]*[\"<]([a-z0-9_]+)/" _ "${line}")
        set(used ${CMAKE_MATCH_1})
        list(FIND order ${used} theirs)
        if(theirs GREATER mine AND NOT (f MATCHES "/tests/" AND used IN_LIST L_TESTS_MAY_USE))
          string(STRIP "${line}" line)
          list(APPEND faults "${f} ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "A folder may use only itself and the folders listed before it (${order}):\n  ${text}")
  endif()
endfunction()
