# The checks beyond this build's own binaries, each a test with a label of its own, so that
# `ctest -L r` runs one group and a failure in one leaves the others running:
#   package    the Debian package as a user meets it
#   r          R CMD check of the R package, with the 80-bit and the 64-bit extended type
#   python     the wheel in a fresh virtual environment
#   page       the browser page in headless Chromium, in WebKitGTK (under Xvfb) and in Firefox ESR
#   platforms  the core as the double variant (with the gtest suites), on ARM64, in WebAssembly,
#              and on Windows (mingw-w64, x87 and double, under wine)
#   sanitize   the core and the batch tool in a build of their own under the sanitizers
#   options    an option added to the option table alone, in every front end's list of options
# Each builds what it checks. TIMEOUT is a hang limit, far above any run seen on a loaded machine.
set(hang_limit 5400)
set(root ${PROJECT_SOURCE_DIR})
set(batch $<TARGET_FILE:quillon-batch>)

add_test(NAME package_deb COMMAND ${root}/tests/package/run.sh ${CMAKE_BINARY_DIR} $<TARGET_FILE:expected_report>)
set_tests_properties(package_deb PROPERTIES LABELS package RESOURCE_LOCK display)

foreach(variant long-double double)
  add_test(NAME r_check_${variant} COMMAND ${root}/tests/r/check.sh ${variant} ${batch} $<TARGET_FILE:expected_report>)
  set_tests_properties(r_check_${variant} PROPERTIES LABELS r)
endforeach()

add_test(NAME python_wheel COMMAND ${root}/tests/python/check.sh ${batch})
set_tests_properties(python_wheel PROPERTIES LABELS python)

add_executable(chart_shapes_dump web/chart_shapes_dump.cpp)
target_link_libraries(chart_shapes_dump PRIVATE quillon_compute)
foreach(engine chromium webkit firefox)
  add_test(NAME page_${engine} COMMAND ${root}/tests/web/check.sh ${batch} ${engine})
  set_tests_properties(page_${engine} PROPERTIES LABELS page
    ENVIRONMENT QUILLON_CHART_SHAPES=$<TARGET_FILE:chart_shapes_dump>)
endforeach()
# All build the page into one folder: one at a time.
set_tests_properties(page_chromium page_webkit page_firefox PROPERTIES RESOURCE_LOCK web_page)

foreach(platform double aarch64 wasm windows)
  add_test(NAME platform_${platform} COMMAND ${root}/scripts/test-platforms.sh ${platform})
  set_tests_properties(platform_${platform} PROPERTIES LABELS platforms ENVIRONMENT QUILLON_BATCH=${batch})
endforeach()

# An option added to the table alone, seen in every front end's list of options.
add_test(NAME throwaway_option COMMAND ${root}/tests/options/throwaway_option.sh)
set_tests_properties(throwaway_option PROPERTIES LABELS options TIMEOUT ${hang_limit} COST 300)

add_test(NAME sanitize COMMAND ${root}/tests/sanitize/run.sh)
set_tests_properties(sanitize PROPERTIES LABELS sanitize)

set_tests_properties(package_deb r_check_long-double r_check_double python_wheel page_chromium
  page_webkit page_firefox platform_double platform_aarch64 platform_wasm platform_windows sanitize PROPERTIES TIMEOUT ${hang_limit})
# The longest first, so that they do not start last on a fresh build (ctest starts the costliest
# first where it has no times of its own yet).
set_tests_properties(sanitize PROPERTIES COST 1000)
set_tests_properties(platform_double platform_aarch64 PROPERTIES COST 600)
set_tests_properties(r_check_long-double r_check_double platform_wasm page_chromium page_webkit page_firefox
  PROPERTIES COST 300)
set_tests_properties(platform_windows PROPERTIES COST 200)
set_tests_properties(package_deb python_wheel PROPERTIES COST 100)
