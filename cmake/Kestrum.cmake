# kestrum_test(NAME <name> SOURCES <files...> LIBS <targets...> [WINDOW])
# One test executable, registered with ctest as one test. Every test runs with TZ=UTC and the
# C locale unless it sets its own, and knows where the real instrument files are.
function(kestrum_test)
  if(NOT KESTRUM_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "WINDOW" "NAME" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set(env "TZ=UTC" "LC_ALL=C.UTF-8" "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-config"
          "KESTRUM_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots"
          "KESTRUM_REAL_DATA_DIR=${KESTRUM_REAL_DATA_DIR}" "KESTRUM_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
          "KESTRUM_BINARY_DIR=${CMAKE_BINARY_DIR}" ${T_ENV})
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  if(T_WINDOW)
    # Window tests share one display: one at a time, so a screenshot shows only its own windows.
    set_tests_properties(${T_NAME} PROPERTIES LABELS window RESOURCE_LOCK kestrum_display)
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
