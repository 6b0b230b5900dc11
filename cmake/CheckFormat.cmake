# Fails when a C++ source or header of the repository is not laid out as .clang-format says.
# Run as a test: cmake -DCLANG_FORMAT=... -DSOURCE_DIR=... -P CheckFormat.cmake
execute_process(COMMAND git ls-files -- *.cpp *.h *.cpp.in *.h.in
  WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE files OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  # Not a git checkout (an exported tree): every source below the folder.
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
  list(FILTER files EXCLUDE REGEX "^build")
else()
  string(REPLACE "\n" ";" files "${files}")
endif()
set(bad "")
foreach(file IN LISTS files)
  if(NOT file MATCHES "\\.(cpp|h)$")
    continue()
  endif()
  execute_process(COMMAND ${CLANG_FORMAT} --dry-run -Werror ${file}
    WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(NOT result EQUAL 0)
    list(APPEND bad ${file})
  endif()
endforeach()
if(bad)
  list(JOIN bad "\n  " shown)
  message(FATAL_ERROR "Not formatted (cmake --build <build> --target format):\n  ${shown}")
endif()
