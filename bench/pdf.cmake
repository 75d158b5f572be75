# kesto_pdf_bench: pages per second of PDF text extraction beside pdftotext -raw on the same
# generated statements, and redaction throughput on ordinary and adversarial text. Prints
# figures only; nothing fails on a time. Run: build/bench/kesto_pdf_bench (or the path of
# the target in your build folder).
pkg_check_modules(KESTO_PDF_BENCH_CAIRO REQUIRED IMPORTED_TARGET cairo cairo-pdf)
add_executable(kesto_pdf_bench
  ${CMAKE_CURRENT_LIST_DIR}/pdf_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/pdf_builder.cpp)
target_link_libraries(kesto_pdf_bench PRIVATE kesto_core PkgConfig::KESTO_PDF_BENCH_CAIRO)
# Extraction runs in the reader mode of the Kesto executable, as in the app.
add_dependencies(kesto_pdf_bench kesto)
target_compile_definitions(kesto_pdf_bench PRIVATE KESTO_READER_EXECUTABLE="$<TARGET_FILE:kesto>")
