# The alert application's enqueue path: events through the repeat filter
# into the bounded queues.
if(TARGET brsalerter)
    brs_add_bench(alerter_bench alerter_bench.cpp)
    target_link_libraries(alerter_bench PRIVATE brsalerter)
endif()
