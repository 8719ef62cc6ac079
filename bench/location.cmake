brs_add_bench(location_bench location_bench.cpp)
target_link_libraries(location_bench PRIVATE brsdaemon brstestsupport)
target_compile_definitions(location_bench PRIVATE BRSDRIVER_PATH="$<TARGET_FILE:BRSDriver>")
add_dependencies(location_bench BRSDriver)
