# The rules panel against the daemon side (included by CMakeLists.txt).
brs_add_test(prefs_rules_tests
    SOURCES rules_panel_test.cpp rules_fixture.h pane_fixture.h ../widgets/lsan_suppressions.cpp
    LIBS brsprefs brstestsupport Qt6::Test
    LABELS integration widgets
    TIMEOUT 240)
target_compile_definitions(prefs_rules_tests PRIVATE ${brs_prefs_test_definitions})
add_dependencies(prefs_rules_tests brsprefsresources BRSPantherAdditions BRSDaemon BRSDriver brsdriverctl)

# Renders the rules panel and the rule sheet: rules_screenshot <folder>.
add_executable(rules_screenshot rules_screenshot.cpp)
target_link_libraries(rules_screenshot PRIVATE brsprefs brstestsupport Qt6::Test)
target_compile_definitions(rules_screenshot PRIVATE ${brs_prefs_test_definitions})
add_dependencies(rules_screenshot brsprefsresources BRSPantherAdditions BRSDaemon BRSDriver brsdriverctl)

# The pane's table classes on their own.
brs_add_test(prefs_tables_tests
    SOURCES tables_test.cpp ../widgets/lsan_suppressions.cpp
    LIBS brsprefs Qt6::Test
    LABELS unit widgets)
