# The windows: Qt 6 Widgets over the core.
find_package(Qt6 REQUIRED COMPONENTS Widgets PrintSupport)
find_package(Cups REQUIRED)

add_library(quillon_gui STATIC
  platform/qt_platform_services.cpp
  platform/window_look.cpp
  ${PROJECT_SOURCE_DIR}/data/quillon.qrc
  app/quillon_application.cpp
  app/window_wiring.cpp
  worksheet/template_form.cpp
  worksheet/template_form.ui
  results/template_results.cpp
  results/template_results.ui
  results/printing.cpp
  results/cups_queue.cpp
  results/results_text.cpp
  results/case_chart.cpp
  results/chart_window.cpp
)
set_target_properties(quillon_gui PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
target_link_libraries(quillon_gui PUBLIC quillon_core Qt6::Widgets Qt6::PrintSupport PRIVATE Cups::Cups)

add_executable(quillon app/main.cpp)
target_link_libraries(quillon PRIVATE quillon_gui)
set_target_properties(quillon PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
