# The log panel: its parts on their own, and the panel in the pane against
# the daemon side.
brs_add_test(prefs_log_unit_tests
    SOURCES log_unit_test.cpp ../widgets/lsan_suppressions.cpp
    LIBS brsprefs brstestsupport
    LABELS unit)

brs_add_test(prefs_log_integration_tests
    SOURCES log_panel_test.cpp pane_fixture.h ../widgets/lsan_suppressions.cpp
    LIBS brsprefs brstestsupport Qt6::Test
    LABELS integration widgets
    TIMEOUT 240)
target_compile_definitions(prefs_log_integration_tests PRIVATE ${brs_prefs_test_definitions})
add_dependencies(prefs_log_integration_tests brsprefsresources BRSPantherAdditions BRSDaemon BRSDriver
    brsdriverctl)

# Renders the panel and a detail window: logs_screenshot <folder>.
add_executable(logs_screenshot logs_screenshot.cpp)
target_link_libraries(logs_screenshot PRIVATE brsprefs brstestsupport Qt6::Test)
target_compile_definitions(logs_screenshot PRIVATE ${brs_prefs_test_definitions})
add_dependencies(logs_screenshot brsprefsresources BRSPantherAdditions BRSDaemon BRSDriver brsdriverctl)
