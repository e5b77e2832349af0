# The chromatogram window's classes on wxWidgets (the program links them when they exist) and its
# window tests. The shell's window library is defined after this folder and linked by name.
find_package(wxWidgets REQUIRED COMPONENTS ribbon aui adv html xml core base)
include(${wxWidgets_USE_FILE})

add_library(chromview_wx STATIC ${CMAKE_CURRENT_LIST_DIR}/wx/CKestrum32View.cpp)
target_link_libraries(chromview_wx PUBLIC chromview kestrum_window ${wxWidgets_LIBRARIES})

kestrum_test(NAME chromview_window_tests WINDOW
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ChromWindowTests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/../tests/WindowTestMain.cpp
  LIBS chromview_wx
  ENV "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../lsan.supp:print_suppressions=0"
      "NO_AT_BRIDGE=1" "GDK_BACKEND=x11")

# The program's templates open chromatogram windows with this view: once app/ has described its
# window library (after this folder), that library takes ours in and says so to its template table.
function(_chromview_join_window_library)
  if(TARGET kestrum_window AND TARGET chromview_wx)
    target_link_libraries(kestrum_window PUBLIC chromview_wx)
    target_compile_definitions(kestrum_window PRIVATE KESTRUM_HAVE_CHROMVIEW_WX)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/.. CALL _chromview_join_window_library)
