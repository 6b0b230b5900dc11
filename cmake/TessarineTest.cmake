# tessarine_add_test(name SOURCES src... [LIBS lib...] [WINDOW] [OWN_MAIN] [RUNS_CLI] [RUNS_APP]
#                    [ENVIRONMENT var=value...] [PROPERTIES prop value...])
# tessarine_add_test(name SCRIPT file.sh [ENVIRONMENT var=value...] [PROPERTIES prop value...])
# The one way a test is added. Every suite links the shared test support (tests/support).
# A GoogleTest suite has each of its cases registered with CTest; OWN_MAIN when it brings its own
# main (for an application object that must exist first). A WINDOW suite is a Qt Test program on
# the real windows, offscreen, with a runtime folder of its own, registered whole. RUNS_CLI /
# RUNS_APP hand the suite the path of the built tessarine-cli / tessarine as TESSARINE_CLI /
# TESSARINE_APP and build that program first. A SCRIPT test is a bash script run whole, for
# tools under test that are programs (install, package); ENVIRONMENT and PROPERTIES go to CTest.
find_package(GTest REQUIRED)
include(GoogleTest)

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/tests/runtime)

find_program(TESSARINE_BASH bash REQUIRED)

function(tessarine_add_test name)
  cmake_parse_arguments(ARG "WINDOW;OWN_MAIN;RUNS_CLI;RUNS_APP" "SCRIPT"
    "SOURCES;LIBS;ENVIRONMENT;PROPERTIES" ${ARGN})
  if(ARG_SCRIPT)
    add_test(NAME ${name} COMMAND ${TESSARINE_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_SCRIPT})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}" ${ARG_PROPERTIES})
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} tessarine_test_support)
  if(ARG_RUNS_CLI)
    target_compile_definitions(${name} PRIVATE TESSARINE_CLI="$<TARGET_FILE:tessarine-cli>")
    add_dependencies(${name} tessarine-cli)
  endif()
  if(ARG_RUNS_APP)
    target_compile_definitions(${name} PRIVATE TESSARINE_APP="$<TARGET_FILE:tessarine>")
    add_dependencies(${name} tessarine)
  endif()
  if(ARG_WINDOW)
    # The window fixture declares Qt objects of its own, which AUTOMOC finds among the sources.
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/WindowTest.h)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    # The window links the readers in; so do its tests.
    target_link_libraries(${name} PRIVATE tessarine_ui tessarine_read Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/tests/runtime"
      TIMEOUT 300 LABELS ${name})
  else()
    if(ARG_OWN_MAIN)
      target_link_libraries(${name} PRIVATE GTest::gtest)
    else()
      target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
    endif()
    # Each case is labelled with its executable, so that a build folder that builds only some
    # suites (the sanitizer build) runs just those: ctest -L '^(engine_tests|cli_tests)$'.
    set(properties LABELS ${name} ${ARG_PROPERTIES})
    if(ARG_ENVIRONMENT)
      list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
  endif()
endfunction()
