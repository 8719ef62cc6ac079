# The setup assistant, the configuration report and the update check, each
# against the daemon side in a temporary root (the update check also against
# a small HTTP server on a loopback port).
brs_add_test(prefs_about_tests
    SOURCES update_check_test.cpp update_server.h setup_assistant_test.cpp driver_state.h
        pane_fixture.h
        ../widgets/lsan_suppressions.cpp
    LIBS brsprefs brstestsupport Qt6::Test Qt6::Network
    LABELS integration widgets
    TIMEOUT 240)
set_target_properties(prefs_about_tests PROPERTIES AUTOMOC ON)
target_compile_definitions(prefs_about_tests PRIVATE ${brs_prefs_test_definitions})
add_dependencies(prefs_about_tests brsprefsresources BRSPantherAdditions BRSDaemon BRSDriver
    brsdriverctl)
