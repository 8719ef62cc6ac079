# The daemon's packet loop against the real driver and a private bus.
if(TARGET brsdaemon)
    brs_add_bench(packetloop_bench packetloop_bench.cpp)
    target_link_libraries(packetloop_bench PRIVATE brsdaemon brstestsupport)
    set_target_properties(packetloop_bench PROPERTIES AUTOMOC ON)
    add_dependencies(packetloop_bench BRSDriver)
endif()
