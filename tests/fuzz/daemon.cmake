# The daemon's readers of files: binary logs turned into archive lines, the
# settings file and the network preferences.
brs_add_fuzzer(fuzz_logexport fuzz_logexport.cpp
    SOURCES ${PROJECT_SOURCE_DIR}/daemon/logs/logexport.cpp ${PROJECT_SOURCE_DIR}/common/records/logtext.cpp
    LIBS brsdaemon)
target_include_directories(fuzz_logexport PRIVATE ${PROJECT_SOURCE_DIR}/daemon)
brs_add_fuzzer(fuzz_settings fuzz_settings.cpp
    SOURCES ${PROJECT_SOURCE_DIR}/daemon/settings/settings.cpp ${PROJECT_SOURCE_DIR}/common/plistfile.cpp
            ${PROJECT_SOURCE_DIR}/common/platform/locations.cpp
    LIBS brsdaemon)
target_include_directories(fuzz_settings PRIVATE ${PROJECT_SOURCE_DIR}/daemon)
