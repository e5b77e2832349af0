# cmake -DMODULE=<cmake/Kestrum.cmake> -DWORK=<folder> -DGENERATOR=<generator> -DCXX=<compiler>
#       -P LayeringCheck.cmake
# Configures small projects laid out as the real one, with the project's own module, and expects
# the configure to pass when every folder uses only the ones before it and to fail, naming the
# fault, when a target links or a source includes a later folder.
cmake_minimum_required(VERSION 3.25)

# Writes project <name> under WORK: folders base, upper and tools in that order; `extra` is appended
# to the CMakeLists.txt of base (links) and `include` is the first line of base/a.cpp.
function(write_project name extra include)
  set(root ${WORK}/${name})
  file(REMOVE_RECURSE ${root})
  file(WRITE ${root}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(Layering LANGUAGES CXX)
set(KESTRUM_TESTS ON)
enable_testing()
find_package(GTest REQUIRED)
include(${MODULE})
set(folders base upper tools)
foreach(folder IN LISTS folders)
  add_subdirectory(\${folder})
endforeach()
kestrum_check_layering(FOLDERS \${folders} TESTS_MAY_USE tools)
")
  file(WRITE ${root}/base/CMakeLists.txt "add_library(base_lib STATIC a.cpp)
target_include_directories(base_lib PUBLIC \${CMAKE_SOURCE_DIR})
add_library(base::lib ALIAS base_lib)
# A test program may use the data writer of tools/.
kestrum_test(NAME base_tests SOURCES tests/t.cpp LIBS base_lib tool_core)
${extra}
")
  file(WRITE ${root}/base/a.h "int a();\n")
  file(WRITE ${root}/base/a.cpp "${include}\nint a() { return 1; }\n")
  file(WRITE ${root}/base/tests/t.cpp "#include \"tools/w.h\"\nint main() { return 0; }\n")
  file(WRITE ${root}/upper/CMakeLists.txt "add_library(upper_lib STATIC b.cpp)
target_link_libraries(upper_lib PUBLIC base::lib)
add_library(upper_shared SHARED b.cpp)
target_link_libraries(upper_shared PRIVATE base_lib)
add_library(up::shared ALIAS upper_shared)
")
  file(WRITE ${root}/upper/b.h "int b();\n")
  file(WRITE ${root}/upper/b.cpp "#include \"base/a.h\"\nint b() { return a(); }\n")
  file(WRITE ${root}/tools/CMakeLists.txt "add_library(tool_core STATIC w.cpp)
target_link_libraries(tool_core PUBLIC upper_lib)
")
  file(WRITE ${root}/tools/w.h "int w();\n")
  file(WRITE ${root}/tools/w.cpp "#include \"upper/b.h\"\nint w() { return b(); }\n")
endfunction()

# Configures project <name>; `expected` is empty for a configure that passes, else a text its
# error output must hold.
function(expect_configure name expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/${name} -B ${WORK}/${name}/build -G ${GENERATOR}
                          -DCMAKE_CXX_COMPILER=${CXX}
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "")
    if(NOT code EQUAL 0)
      message(FATAL_ERROR "${name}: the configure failed:\n${err}")
    endif()
  else()
    if(code EQUAL 0)
      message(FATAL_ERROR "${name}: the configure passed, expected a failure naming \"${expected}\"")
    endif()
    string(REGEX REPLACE "[ \n]+" " " flat "${err}")
    string(FIND "${flat}" "${expected}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}: the configure failed without \"${expected}\":\n${err}")
    endif()
  endif()
  message(STATUS "${name}: as expected")
endfunction()

write_project(layered "" "#include \"base/a.h\"")
expect_configure(layered "")

write_project(links_later "target_link_libraries(base_lib PRIVATE upper_lib)" "")
expect_configure(links_later "base_lib (base/) links upper_lib (upper/)")

# Through an alias and on the usage side only.
write_project(links_later_alias "add_library(base_iface INTERFACE)
target_link_libraries(base_iface INTERFACE up::shared)" "")
expect_configure(links_later_alias "base_iface (base/) links upper_shared (upper/)")

write_project(test_links_later "kestrum_test(NAME base_more_tests SOURCES tests/t.cpp LIBS upper_lib)" "")
expect_configure(test_links_later "base_more_tests (base/) links upper_lib (upper/)")

write_project(includes_later "" "#include \"upper/b.h\"")
expect_configure(includes_later "base/a.cpp #include \"upper/b.h\"")

file(REMOVE_RECURSE ${WORK})
