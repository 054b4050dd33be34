find_package(Qt6 REQUIRED COMPONENTS Test)

# Widget tests: offscreen, each test in its own temporary folder, dialogs through the fake.
add_executable(gui_tests
  gui/gui_test_main.cpp
  gui/worksheet_test.cpp
  gui/results_window_test.cpp
  gui/printing_test.cpp
  gui/message_box_test.cpp
  gui/desktop_look_test.cpp
  gui/chart_window_test.cpp
  gui/case_sheet_window_test.cpp
)
target_include_directories(gui_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(gui_tests PRIVATE quillon_gui Qt6::Test GTest::gtest)
target_compile_definitions(gui_tests PRIVATE QUILLON_SHEET_EXPECTED="${CMAKE_CURRENT_SOURCE_DIR}/sheet/expected")
gtest_discover_tests(gui_tests PROPERTIES LABELS ui ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_PAPER=C;LC_MEASUREMENT=C"
  DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)

# The real program under Xvfb, driven with xdotool as a person would.
add_test(NAME e2e_compute_and_save
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/compute_and_save.sh $<TARGET_FILE:quillon>)
set_tests_properties(e2e_compute_and_save PROPERTIES LABELS e2e RESOURCE_LOCK display TIMEOUT 900)

add_test(NAME e2e_keyboard_walk
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/keyboard_walk.sh $<TARGET_FILE:quillon>)
set_tests_properties(e2e_keyboard_walk PROPERTIES LABELS e2e RESOURCE_LOCK display TIMEOUT 900)

add_test(NAME e2e_save_from_root_folder
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/save_from_root_folder.sh $<TARGET_FILE:quillon>)
set_tests_properties(e2e_save_from_root_folder PROPERTIES LABELS e2e RESOURCE_LOCK display TIMEOUT 900)

add_executable(expected_report e2e/expected_report.cpp)
target_include_directories(expected_report PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(expected_report PRIVATE quillon_compute)
set_tests_properties(e2e_compute_and_save PROPERTIES
  ENVIRONMENT "EXPECTED_REPORT=$<TARGET_FILE:expected_report>")

# Print All on a real cups-pdf queue (root only: it sets up the queue).
add_test(NAME e2e_print_queue
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e/print_queue.sh $<TARGET_FILE:quillon>)
set_tests_properties(e2e_print_queue PROPERTIES LABELS e2e RESOURCE_LOCK display TIMEOUT 900
  SKIP_RETURN_CODE 77)
