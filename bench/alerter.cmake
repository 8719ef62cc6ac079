# The alert application's enqueue path: events through the repeat filter
# into the bounded queues.
if(TARGET brsalerter)
    brs_add_bench(alerter_bench alerter_bench.cpp)
    target_link_libraries(alerter_bench PRIVATE brsalerter)
endif()

# A burst of events through the daemon's packet loop while the real alert
# application holds an alert on screen.
if(TARGET brsalerter AND TARGET brsdaemon)
    brs_add_bench(alerter_burst_bench alerter_burst_bench.cpp)
    target_link_libraries(alerter_burst_bench PRIVATE brsbenchloop)
    add_dependencies(alerter_burst_bench BRSAlerter)
endif()
