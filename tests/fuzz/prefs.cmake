# The log viewer's row builder: any bytes as firewall and application log
# records.
brs_add_fuzzer(fuzz_logrows fuzz_logrows.cpp
    SOURCES ${PROJECT_SOURCE_DIR}/common/records/logtext.cpp ${PROJECT_SOURCE_DIR}/common/records/logrows.cpp
        ${PROJECT_SOURCE_DIR}/common/records/logexportfile.cpp
    LIBS brsprefs)
