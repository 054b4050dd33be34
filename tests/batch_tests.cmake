# quillon-batch: the scoring library in-process, and the executable for exit status and files.
add_executable(batch_tests batch/batch_scoring_test.cpp batch/batch_cli_test.cpp batch/real_data_test.cpp batch/csv_reader_test.cpp
  batch/batch_streams_test.cpp batch/batch_kill_test.cpp batch/batch_rows_test.cpp batch/binary_table_test.cpp)
target_include_directories(batch_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(batch_tests PRIVATE quillon_batch_lib GTest::gtest GTest::gtest_main)
target_compile_definitions(batch_tests PRIVATE QUILLON_BATCH_EXE="$<TARGET_FILE:quillon-batch>"
  QUILLON_BATCH_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/batch/fixtures" QUILLON_VERSION="${PROJECT_VERSION}")
add_dependencies(batch_tests quillon-batch)
gtest_discover_tests(batch_tests PROPERTIES LABELS core TIMEOUT 600 DISCOVERY_TIMEOUT 60)

# SPSS, Stata and SAS files in, xlsx, sav and dta out: the real tool, with openpyxl and haven
# reading its outputs back.
if(QUILLON_STAT_FILES)
  add_test(NAME stat_files
    COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${CMAKE_CURRENT_SOURCE_DIR}/batch/stat_files_test.py)
  set_tests_properties(stat_files PROPERTIES LABELS core TIMEOUT 900
    ENVIRONMENT "QUILLON_BATCH=$<TARGET_FILE:quillon-batch>;QUILLON_STAT_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/batch/fixtures/stat")
endif()

# Data files read whole or refused, hostile values kept to one line, concurrent runs, a full
# scratch folder: the real tool.
if(QUILLON_STAT_FILES)
  add_test(NAME whole_or_refused
    COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${CMAKE_CURRENT_SOURCE_DIR}/batch/whole_or_refused_test.py)
  set_tests_properties(whole_or_refused PROPERTIES LABELS core TIMEOUT 900
    ENVIRONMENT "QUILLON_BATCH=$<TARGET_FILE:quillon-batch>;QUILLON_STAT_FIXTURES=${CMAKE_CURRENT_SOURCE_DIR}/batch/fixtures/stat")
endif()
