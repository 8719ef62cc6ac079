# The application rules panel: its parts (unit) and the panel against the
# daemon, the driver and the bus (integration).
brs_add_test(prefs_apps_unit_tests
    SOURCES apps_unit_test.cpp pane_fixture.h ../widgets/lsan_suppressions.cpp
    LIBS brsprefs brstestsupport Qt6::Test ZLIB::ZLIB
    LABELS unit widgets)
brs_add_test(prefs_apps_integration_tests
    SOURCES apps_integration_test.cpp apps_fixture.h pane_fixture.h ../widgets/lsan_suppressions.cpp
    LIBS brsprefs brstestsupport Qt6::Test
    LABELS integration widgets
    TIMEOUT 240)
foreach(target prefs_apps_unit_tests prefs_apps_integration_tests)
    target_compile_definitions(${target} PRIVATE ${brs_prefs_test_definitions})
    add_dependencies(${target} brsprefsresources BRSPantherAdditions BRSDaemon BRSDriver brsdriverctl)
endforeach()

# Renders the panel and its sheet offscreen: apps_screenshot <folder>.
add_executable(apps_screenshot apps_screenshot.cpp)
target_link_libraries(apps_screenshot PRIVATE brsprefs brstestsupport Qt6::Test)
target_compile_definitions(apps_screenshot PRIVATE ${brs_prefs_test_definitions})
add_dependencies(apps_screenshot brsprefsresources BRSPantherAdditions BRSDaemon BRSDriver brsdriverctl)
