# The default policies panel and the alerts and users panel against the
# daemon side; the users panel starts the real status item.
brs_add_test(prefs_defaults_tests
    SOURCES defaults_panel_test.cpp panels_fixture.h pane_fixture.h ../widgets/lsan_suppressions.cpp
    LIBS brsprefs brstestsupport Qt6::Test
    LABELS integration widgets
    TIMEOUT 180)
brs_add_test(prefs_users_tests
    SOURCES alerts_users_panel_test.cpp panels_fixture.h pane_fixture.h ../daemon/fake_alerter.h
            ../widgets/lsan_suppressions.cpp
    LIBS brsprefs brstestsupport Qt6::Test
    LABELS integration widgets
    TIMEOUT 180)
set_target_properties(prefs_users_tests PROPERTIES AUTOMOC ON)
foreach(target prefs_defaults_tests prefs_users_tests)
    target_compile_definitions(${target} PRIVATE ${brs_prefs_test_definitions}
        BRS_STATUSITEM_PATH="$<TARGET_FILE:BRSStatusItem>"
        BRS_STATUSITEM_RESOURCES_DIR="${BRS_STATUSITEM_RESOURCES_DIR}")
    add_dependencies(${target} brsprefsresources BRSPantherAdditions BRSDaemon BRSDriver brsdriverctl
        BRSStatusItem brsstatusitemresources)
endforeach()

# Renders both panels: panels_screenshot <folder>.
add_executable(panels_screenshot panels_screenshot.cpp)
target_link_libraries(panels_screenshot PRIVATE brsprefs brstestsupport Qt6::Test)
target_compile_definitions(panels_screenshot PRIVATE ${brs_prefs_test_definitions})
add_dependencies(panels_screenshot brsprefsresources BRSPantherAdditions BRSDaemon BRSDriver)
