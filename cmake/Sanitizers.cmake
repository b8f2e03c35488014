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

# qinglan_without_sanitizers(TARGET): builds TARGET plain in a sanitized build,
# for code that cannot carry the sanitizers' runtime.
function(qinglan_without_sanitizers target)
  if(QINGLAN_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all -fno-sanitize-coverage=inline-8bit-counters,indirect-calls,trace-cmp,pc-table)
    target_link_options(${target} PRIVATE -fno-sanitize=all)
  endif()
endfunction()

# qinglan_sanitize_mapped_image(TARGET): a shared image that the program maps
# with its own loader keeps AddressSanitizer and UndefinedBehaviorSanitizer:
# their runtime lives in the executable, which exports its symbols, and the
# image's module constructor registers its globals when the loader runs it.
# Left out are the fuzzer's coverage instrumentation, whose stack-depth
# counter is thread-local, which the loader does not map; and the check of
# a called function's type, since the program calls the image's exports by
# address with integer-sized arguments (CallProcedure), as the exports'
# calling convention allows.
function(qinglan_sanitize_mapped_image target)
  if(QINGLAN_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link -fno-sanitize=function)
  endif()
endfunction()
