# The application rules outline: built cold (every icon looked up) and
# restored from the cache, for 2,000 rules over 500 applications.
if(TARGET brsprefs)
    brs_add_bench(appoutline_bench appoutline_bench.cpp)
    target_link_libraries(appoutline_bench PRIVATE brsprefs brstestsupport)
endif()
