# tessarine_add_fuzzer(name SOURCES src... [LIBS lib...] [DICT file.dict])
# The one way a fuzz target is added (build folders configured with TESSARINE_FUZZ only). It
# builds the libFuzzer program <name>_fuzz beside the other programs (where the PDF reader finds
# its page process) and registers the CTest test fuzz_<name>, which fuzzes it for
# TESSARINE_FUZZ_SECONDS over its seed corpus, fuzz/corpus/<name>/, with its dictionary. What a
# run adds to the corpus goes to <build>/fuzz/corpus/<name>/, and an input that fails to
# <build>/fuzz/artifacts/<name>/: the seeds in the source tree are never written.
set(TESSARINE_FUZZ_SECONDS 60 CACHE STRING "How long the test of each fuzz target fuzzes, in seconds")
# A single input that takes longer than this is a hang; one that holds more memory, a fault.
# Above the 60 s a PDF page may take its page process before the reader gives it up, which is
# the product's own answer to a page that never ends.
set(TESSARINE_FUZZ_INPUT_TIMEOUT 90 CACHE STRING "Seconds one fuzz input may take")
# One seed for every run of the tests: a run is a regression check whose failure anyone can
# replay, and a slower machine runs the first part of the same sequence. 0 lets libFuzzer pick
# one, for the long runs that look for new faults.
set(TESSARINE_FUZZ_SEED 1 CACHE STRING "libFuzzer's seed for the fuzz tests (0: a new one each run)")
set(TESSARINE_FUZZ_RSS_LIMIT_MB 2048 CACHE STRING "Memory one fuzz target may hold, in MiB")
# The readers promise UTF-8 texts, yet the extraction copes with ill-formed ones: a stricter
# check for whoever works on a reader's decoding, off by default.
option(TESSARINE_FUZZ_CHECK_UTF8 "Fuzz targets treat a reader's text that is not UTF-8 as a fault"
  OFF)

function(tessarine_add_fuzzer name)
  cmake_parse_arguments(ARG "" "DICT" "SOURCES;LIBS" ${ARGN})
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "fuzz target ${name} has no seed corpus in ${corpus}")
  endif()
  add_executable(${name}_fuzz ${ARG_SOURCES})
  target_include_directories(${name}_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_fuzz PRIVATE ${ARG_LIBS})
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  if(TESSARINE_FUZZ_CHECK_UTF8)
    target_compile_definitions(${name}_fuzz PRIVATE TESSARINE_FUZZ_CHECK_UTF8=1)
  else()
    target_compile_definitions(${name}_fuzz PRIVATE TESSARINE_FUZZ_CHECK_UTF8=0)
  endif()

  set(work ${CMAKE_BINARY_DIR}/fuzz/corpus/${name})
  set(artifacts ${CMAKE_BINARY_DIR}/fuzz/artifacts/${name})
  file(MAKE_DIRECTORY ${work} ${artifacts})
  set(flags -max_total_time=${TESSARINE_FUZZ_SECONDS} -timeout=${TESSARINE_FUZZ_INPUT_TIMEOUT}
    -rss_limit_mb=${TESSARINE_FUZZ_RSS_LIMIT_MB} -artifact_prefix=${artifacts}/
    -seed=${TESSARINE_FUZZ_SEED} -print_final_stats=1)
  if(ARG_DICT)
    list(APPEND flags -dict=${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DICT})
  endif()
  add_test(NAME fuzz_${name} COMMAND ${name}_fuzz ${flags} ${work} ${corpus})
  # libFuzzer reads the clock between inputs only: one slow input may overrun the time.
  math(EXPR limit "${TESSARINE_FUZZ_SECONDS} + 4 * ${TESSARINE_FUZZ_INPUT_TIMEOUT} + 60")
  set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT ${limit} LABELS fuzz)
endfunction()
