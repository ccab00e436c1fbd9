# Helpers shared by every folder's CMakeLists.
#
# Folders list their sources by glob (CONFIGURE_DEPENDS), so adding a file needs no CMake edit.

# vey_glob(var dir...): every .cpp directly inside the given folders (relative to the project root).
function(vey_glob var)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  list(SORT files)
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# vey_library(name SOURCES ... DEPS ...): a static library for one folder, warnings on.
# A folder with no sources yet becomes an interface library, so dependants link all the same.
function(vey_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(A_SOURCES)
    add_library(${name} STATIC ${A_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE ${VEY_WARNINGS})
    if(A_DEPS)
      target_link_libraries(${name} PUBLIC ${A_DEPS})
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    if(A_DEPS)
      target_link_libraries(${name} INTERFACE ${A_DEPS})
    endif()
  endif()
endfunction()

# vey_test(name SOURCES ... DEPS ...): a GoogleTest executable registered with ctest as one test.
# scripts/test counts the GoogleTest cases from the XML reports. Nothing is made without sources.
function(vey_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT A_SOURCES)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${VEY_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} vey_test_support GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # A relative report path works the same natively and under Wine.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-results)
  add_test(NAME ${name} COMMAND ${name} --gtest_output=xml:${name}.xml
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/test-results)
endfunction()
