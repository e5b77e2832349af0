# The window code: the program KestrumVS2020 on wxWidgets (GTK3), and its window tests.
find_package(wxWidgets REQUIRED COMPONENTS ribbon aui adv html xml core base)
include(${wxWidgets_USE_FILE})

add_library(kestrum_window STATIC
    ${CMAKE_CURRENT_LIST_DIR}/AppRules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Artwork.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChildFrames.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChromCho.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChromChoRules.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataSetProbe.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DocTemplates.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DocumentWindows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/KestrumApp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainFrame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ProgressDlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SplashWnd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Workspace.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WxCanvas.cpp
    ${CMAKE_CURRENT_LIST_DIR}/WxUi.cpp)
target_include_directories(kestrum_window PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(kestrum_window PUBLIC KestrumPlatform ${wxWidgets_LIBRARIES})
# The readers plug in when they are part of the build; without them every file is refused.
if(TARGET readers)
  target_link_libraries(kestrum_window PUBLIC readers)
  target_compile_definitions(kestrum_window PRIVATE KESTRUM_HAVE_READERS)
endif()
if(TARGET spectra)
  target_link_libraries(kestrum_window PUBLIC spectra)
  target_compile_definitions(kestrum_window PRIVATE KESTRUM_HAVE_SPECTRA)
endif()
if(TARGET chromcore)
  target_link_libraries(kestrum_window PUBLIC chromcore)
  target_compile_definitions(kestrum_window PRIVATE KESTRUM_HAVE_CHROMCORE)
endif()

add_executable(KestrumVS2020 ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(KestrumVS2020 PRIVATE kestrum_window)

# GTK, fontconfig and the toolkit keep caches for the life of the process; LeakSanitizer is told
# to overlook those libraries only.
set(_kestrum_window_env "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp:print_suppressions=0"
                        "NO_AT_BRIDGE=1" "GDK_BACKEND=x11")

kestrum_test(NAME app_rules_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/AppRulesTests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/ChromChoRulesTests.cpp
  LIBS kestrum_window)

kestrum_test(NAME app_window_tests WINDOW
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/WindowTestMain.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/MainFrameTests.cpp
  LIBS kestrum_window
  ENV ${_kestrum_window_env})
# Window tests share the one display: one at a time, so each screenshot shows its own windows.
if(TARGET app_window_tests)
  set_tests_properties(app_window_tests PROPERTIES RESOURCE_LOCK kestrum_display)
endif()
# Window tests open generated runs when the sample writer is part of the build.
if(TARGET app_window_tests AND EXISTS ${CMAKE_SOURCE_DIR}/tools/samplegen/CMakeLists.txt
   AND (KESTRUM_PARTS STREQUAL "all" OR "tools" IN_LIST KESTRUM_PARTS))
  target_link_libraries(app_window_tests PRIVATE samplegen_core)
  target_compile_definitions(app_window_tests PRIVATE KESTRUM_HAVE_SAMPLEGEN)
endif()
