# QINGLAN_SANITIZE builds everything (the program, its tests, the benchmarks)
# with AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets
# of fuzz/ besides. It needs clang, whose libFuzzer the fuzz targets use:
#
#   CC=clang CXX=clang++ cmake -DQINGLAN_SANITIZE=ON ...   (scripts/sanitized-test.sh)
#
# Every finding stops the program that makes it (no recovery), so a test or a
# fuzz run with a finding fails. All code gets the fuzzer's coverage
# instrumentation, which only the fuzz targets use, so that one build serves
# both.
option(QINGLAN_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets (clang)" OFF)

if(QINGLAN_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT CMAKE_C_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QINGLAN_SANITIZE needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
