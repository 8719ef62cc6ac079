// Feeds arbitrary bytes to both listing stream decoders. Whatever decodes
// must encode back to the very same stream.
#include <cstdlib>
#include <span>

#include "records/listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> in(data, size);
    if (auto rules = brs::decodeRuleTableListing(in)) {
        auto again = brs::encodeListing(*rules);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
    }
    if (auto apps = brs::decodeAppTableListing(in)) {
        auto again = brs::encodeListing(*apps);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
        (void)brs::appRulesFromListing(*apps);
    }
    return 0;
}
