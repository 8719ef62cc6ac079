# The flood watcher: packets per second at full history, both variants.
if(TARGET brsdaemon)
    brs_add_bench(flood_bench flood_bench.cpp)
    target_link_libraries(flood_bench PRIVATE brsdaemon)
    # The record-by-record reference check and the packet streams of the tests.
    target_include_directories(flood_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/daemon)
endif()
