# The rules panel's table with 10,000 rules: fill and first paint, scroll,
# sort (offscreen).
if(TARGET brsprefs)
    brs_add_bench(rules_table_bench rules_table_bench.cpp)
    target_link_libraries(rules_table_bench PRIVATE brsprefs brstestsupport)
endif()
