# Helpers shared by every folder's CMakeLists.

# vey_library(name SOURCES ... DEPS ...): a static library for one folder, warnings on.
function(vey_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${VEY_WARNINGS})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# vey_test(name SOURCES ... DEPS ...): a GoogleTest executable registered with ctest.
# Each executable is one ctest test; scripts/test counts the GoogleTest cases from their XML reports.
function(vey_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${VEY_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} vey_test_support GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # A relative report path works the same natively and under Wine.
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-results)
  add_test(NAME ${name} COMMAND ${name} --gtest_output=xml:${name}.xml
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/test-results)
endfunction()
