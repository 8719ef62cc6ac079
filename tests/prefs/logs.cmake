# The log panel: its parts on their own, and the panel in the pane against
# the daemon side.
brs_add_test(prefs_log_unit_tests
    SOURCES log_unit_test.cpp ../widgets/lsan_suppressions.cpp
    LIBS brsprefs brstestsupport
    LABELS unit)
