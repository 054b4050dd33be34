# quillon-batch: the scoring library in-process, and the executable for exit status and files.
add_executable(batch_tests batch/batch_scoring_test.cpp batch/batch_cli_test.cpp batch/real_data_test.cpp batch/csv_reader_test.cpp
  batch/batch_streams_test.cpp batch/batch_kill_test.cpp batch/batch_rows_test.cpp batch/binary_table_test.cpp
  batch/stat_time_test.cpp batch/sav_rows_test.cpp batch/block_writer_test.cpp batch/usable_processors_test.cpp batch/dta_rows_test.cpp
  batch/readstat_value_facts_test.cpp batch/sav_cases_test.cpp batch/zip_file_test.cpp batch/early_parts_test.cpp)
target_include_directories(batch_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
if(QUILLON_STAT_FILES)  # ReadStat's own writer, which SPSS's rows made here are held to
  target_include_directories(batch_tests PRIVATE ${READSTAT_INCLUDE_DIR})
  target_link_libraries(batch_tests PRIVATE ${READSTAT_LIBRARY})
endif()
find_package(ZLIB REQUIRED)  # a workbook's parts read back
target_link_libraries(batch_tests PRIVATE quillon_io ZLIB::ZLIB GTest::gtest GTest::gtest_main)
target_compile_definitions(batch_tests PRIVATE QUILLON_BATCH_EXE="$<TARGET_FILE:quillon-batch>"
  QUILLON_BATCH_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/batch/fixtures" QUILLON_VERSION="${PROJECT_VERSION}"
  QUILLON_BATCH_TESTS="${CMAKE_CURRENT_SOURCE_DIR}/batch")
add_dependencies(batch_tests quillon-batch)
gtest_discover_tests(batch_tests PROPERTIES LABELS core TIMEOUT 600 DISCOVERY_TIMEOUT 60)

# The real tool, driven by pytest: SPSS, Stata and SAS files in, xlsx, sav and dta out, with
# openpyxl and haven reading its outputs back (stat_files); data files read whole or refused,
# hostile values kept to one line, concurrent runs, a full scratch folder (whole_or_refused);
# kept variables carried over with their types, labels, missing codes and dates (kept_variables).
if(QUILLON_STAT_FILES)
  foreach(suite stat_files whole_or_refused kept_variables real_files corpus case_sheets)
    add_test(NAME ${suite}
      COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${CMAKE_CURRENT_SOURCE_DIR}/batch/${suite}_test.py)
    set_tests_properties(${suite} PROPERTIES LABELS core TIMEOUT 900
      ENVIRONMENT "QUILLON_BATCH=$<TARGET_FILE:quillon-batch>;QUILLON_STAT_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/batch/fixtures/stat;QUILLON_SHEET_EXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/sheet/expected")
  endforeach()
endif()

# The hard cases every front end must answer alike, here through the batch tool.
add_test(NAME hard_cases_batch
  COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${CMAKE_CURRENT_SOURCE_DIR}/cases/hard_cases_test.py)
set_tests_properties(hard_cases_batch PROPERTIES LABELS core TIMEOUT 300
  ENVIRONMENT "QUILLON_BATCH=$<TARGET_FILE:quillon-batch>")

# The one table of study options, held against every front end that has them.
add_test(NAME option_table
  COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${CMAKE_CURRENT_SOURCE_DIR}/options/option_table_test.py)
set_tests_properties(option_table PROPERTIES LABELS core TIMEOUT 300
  ENVIRONMENT "QUILLON_BATCH=$<TARGET_FILE:quillon-batch>;QUILLON_OPTION_TABLE=$<TARGET_FILE:quillon_option_table>;QUILLON_SOURCE=${PROJECT_SOURCE_DIR};QUILLON_MAN_PAGE=${CMAKE_BINARY_DIR}/man/quillon-batch.1")
