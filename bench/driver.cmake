# The driver substitute's hot paths: rule matching and the event path.
brs_add_bench(driver_bench driver_bench.cpp)
target_link_libraries(driver_bench PRIVATE brsdriverengine)
