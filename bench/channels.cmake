# Calls over a private bus: one-way throughput and the waiting round trip.
brs_add_bench(channels_bench channels_bench.cpp)
target_link_libraries(channels_bench PRIVATE brstestsupport channeltesttargets brsdaemon)
