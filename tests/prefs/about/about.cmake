# The setup assistant, the configuration report and the update check, each
# against the daemon side in a temporary root (the update check also against
# a small HTTP server on a loopback port).
brs_add_test(prefs_about_tests
    SOURCES update_check_test.cpp update_server.h setup_assistant_test.cpp driver_state.h
        config_report_test.cpp
        pane_fixture.h
        ../widgets/lsan_suppressions.cpp
    LIBS brsprefs brstestsupport Qt6::Test Qt6::Network
    LABELS integration widgets
    TIMEOUT 240)
set_target_properties(prefs_about_tests PROPERTIES AUTOMOC ON)
target_compile_definitions(prefs_about_tests PRIVATE ${brs_prefs_test_definitions})
add_dependencies(prefs_about_tests brsprefsresources BRSPantherAdditions BRSDaemon BRSDriver
    brsdriverctl)

# Renders the setup assistant's pages and the about panel offscreen:
# about_screenshot <folder>.
add_executable(about_screenshot about_screenshot.cpp update_server.h)
target_link_libraries(about_screenshot PRIVATE brsprefs brstestsupport Qt6::Test Qt6::Network)
target_compile_definitions(about_screenshot PRIVATE ${brs_prefs_test_definitions})
add_dependencies(about_screenshot brsprefsresources BRSPantherAdditions BRSDaemon BRSDriver
    brsdriverctl)
