brs_add_bench(brsctl_bench brsctl_bench.cpp)
target_link_libraries(brsctl_bench PRIVATE brsdaemon brstestsupport)
target_compile_definitions(brsctl_bench PRIVATE BRSCTL_PATH="$<TARGET_FILE:brsctl>")
add_dependencies(brsctl_bench BRSDaemon BRSDriver brsctl)
