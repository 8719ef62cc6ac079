# The driver substitute's hot paths: rule matching and the event path.
brs_add_bench(driver_bench driver_bench.cpp)
target_link_libraries(driver_bench PRIVATE brsdriverengine)

# The netfilter source on real traffic between network namespaces (root).
brs_add_bench(netfilter_bench netfilter_bench.cpp)
target_link_libraries(netfilter_bench PRIVATE brstestsupport)
target_compile_definitions(netfilter_bench PRIVATE BRSDRIVER_PATH="$<TARGET_FILE:BRSDriver>")
add_dependencies(netfilter_bench BRSDriver)
