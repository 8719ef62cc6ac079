# The pane's application cache reader.
brs_add_fuzzer(fuzz_appcache fuzz_appcache.cpp
    SOURCES ${PROJECT_SOURCE_DIR}/prefs/applications/hvappcache.cpp ${PROJECT_SOURCE_DIR}/common/plistfile.cpp
    LIBS brscommon Qt6::Gui ZLIB::ZLIB)
target_include_directories(fuzz_appcache PRIVATE ${PROJECT_SOURCE_DIR}/prefs/applications)
