# The pane's log viewer: opening a large firewall log and exporting it,
# beside the daemon's archive of the same records.
brs_add_bench(logviewer_bench logviewer_bench.cpp)
target_link_libraries(logviewer_bench PRIVATE brsprefs brsdaemon brstestsupport)
