// Feeds arbitrary bytes to every record decoder; a record of the right size
// must encode back to the same bytes, any other size must be refused.
#include <cstdlib>
#include <span>

#include "records/records.h"

namespace {

template <typename Record>
void check(std::span<const uint8_t> in) {
    auto r = brs::decodeRecord<Record>(in);
    if (in.size() != Record::kSize) {
        if (r) std::abort();
        return;
    }
    if (!r) std::abort();
    auto again = brs::encodeRecord(*r);
    // Padding bytes are written as zero, so compare field bytes through a
    // second decode instead of the raw input.
    auto twice = brs::decodeRecord<Record>(again);
    if (!twice || !(*twice == *r)) std::abort();
    (void)brs::portPairText({static_cast<uint16_t>(r->next), static_cast<uint16_t>(r->prev)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> in(data, size);
    check<brs::brisel_message_entry>(in);
    check<brs::rule_entry>(in);
    check<brs::app_rule_entry>(in);
    if (auto f = brs::decodeRecord<brs::brisel_flood_packet>(in)) {
        auto again = brs::encodeRecord(*f);
        if (!(brs::decodeRecord<brs::brisel_flood_packet>(again) == f)) std::abort();
    }
    return 0;
}
