# A libFuzzer target for reading model replies (parseLlmJson, salvageTruncatedJson,
# validateParsedStatement), with AddressSanitizer and UndefinedBehaviorSanitizer. Off by
# default and never run by CI. Include this file from the top-level CMakeLists.txt after
# kesto_core is defined, then, from the repository:
#
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKESTO_BUILD_FUZZ=ON \
#     -DKESTO_BUILD_TESTS=OFF -DKESTO_BUILD_WINDOW=OFF -DKESTO_BUILD_BENCH=OFF
#   cmake --build build-fuzz --target llm_reply_fuzz
#   mkdir -p build-fuzz/corpus && build-fuzz/llm_reply_fuzz build-fuzz/corpus \
#     tests/fixtures/llm -max_len=65536 -max_total_time=600
option(KESTO_BUILD_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(KESTO_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KESTO_BUILD_FUZZ needs clang: configure with CXX=clang++")
  endif()
  # Every target of the build gets the sanitizers and coverage, so the core is explored too.
  target_compile_options(kesto_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  target_link_options(kesto_options INTERFACE -fsanitize=address,undefined)
  add_executable(llm_reply_fuzz ${CMAKE_CURRENT_LIST_DIR}/llm_reply_fuzz.cpp)
  target_link_libraries(llm_reply_fuzz PRIVATE kesto_core)
  target_link_options(llm_reply_fuzz PRIVATE -fsanitize=fuzzer)
endif()
