// Arbitrary bytes as binary log contents: every whole record becomes one
// archive line ending in a line feed, whatever its flags, dates, texts and
// user ids hold.
#include <cstdlib>
#include <span>

#include "logexport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const brs::daemon::LogLineComposer composer(
        brs::daemon::LogDateFormats::from("%m/%d/%y", "%I:%M:%S %p"), nullptr);
    static const brs::users::AccountTable accounts = [] {
        brs::users::AccountTable t;
        t.nameOfUid[501] = "demo";
        return t;
    }();
    std::span<const uint8_t> in(data, size);
    for (size_t at = 0; at + brs::packet_log_record::kSize <= size; at += brs::packet_log_record::kSize) {
        auto r = brs::decodeRecord<brs::packet_log_record>(in.subspan(at, brs::packet_log_record::kSize));
        if (!r || !composer.firewallLine(*r).ends_with('\n')) std::abort();
    }
    if (size >= brs::app_log_record::kSize) {
        auto r = brs::decodeRecord<brs::app_log_record>(in.first(brs::app_log_record::kSize));
        if (!r || !composer.appLine(*r, accounts).ends_with('\n')) std::abort();
    }
    return 0;
}
