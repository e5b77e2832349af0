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
