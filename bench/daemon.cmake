# The daemon's packet loop against the real driver and a private bus.
if(TARGET brsdaemon)
    # The loop's set-up shared by the benchmarks that run it.
    add_library(brsbenchloop STATIC support/loop_system.cpp support/loop_system.h)
    target_include_directories(brsbenchloop PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/support)
    target_link_libraries(brsbenchloop PUBLIC brsdaemon brstestsupport benchmark::benchmark)
    set_target_properties(brsbenchloop PROPERTIES AUTOMOC ON)
    add_dependencies(brsbenchloop BRSDriver)

    brs_add_bench(packetloop_bench packetloop_bench.cpp)
    target_link_libraries(packetloop_bench PRIVATE brsbenchloop)
endif()
