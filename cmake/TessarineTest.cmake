# tessarine_add_test(NAME SOURCES src... LIBS lib...): one GoogleTest executable per layer,
# each test case registered with CTest.
find_package(GTest REQUIRED)
include(GoogleTest)

function(tessarine_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "TESSARINE_TEST_MODE=1")
endfunction()
