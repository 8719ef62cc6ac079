// Encoding and decoding the listing stream of a full rule table.
#include <benchmark/benchmark.h>

#include "records/codes.h"
#include "records/listing.h"

namespace {

// Every rule carries the same flags and comment. src_addr differs per rule, and dst_port is the
// single port i. Because the port is narrowed to 16 bits, counts above 65,536 would wrap, but
// 10,000 rules stay distinct.
brs::rule_table_listing tableOf(int count) {
    brs::rule_table_listing t;
    t.policy = brs::POLICY_DENY;
    for (int i = 0; i < count; ++i) {
        brs::rule_entry r;
        r.flags = brs::RULE_TCP | brs::RULE_IN | brs::RULE_ALLOW;
        r.comment.set("benchmark rule");
        r.src_addr = 0x0A000000u + static_cast<uint32_t>(i);
        r.dst_addr = 0xFFFFFFFF;
        r.src_mask = 32;
        r.src_port = brs::kAllPorts;
        r.dst_port = {static_cast<uint16_t>(i), static_cast<uint16_t>(i)};
        t.rules.push_back(r);
    }
    return t;
}

void BM_EncodeRuleListing(benchmark::State& state) {
    auto table = tableOf(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(brs::encodeListing(table));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DecodeRuleListing(benchmark::State& state) {
    // The stream is encoded once, outside the loop, so only decoding is timed. Bytes processed
    // counts the encoded stream's size.
    auto stream = brs::encodeListing(tableOf(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(brs::decodeRuleTableListing(stream));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}

// Both directions use the same 10,000-rule table.
BENCHMARK(BM_EncodeRuleListing)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeRuleListing)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
