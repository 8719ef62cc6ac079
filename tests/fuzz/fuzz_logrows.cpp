// Arbitrary bytes as log records for the log viewer: every whole record
// becomes one row of one line (no line break inside, whatever its texts
// hold), and a firewall record's tab-separated line is empty or one line.
#include <cstdlib>
#include <memory>
#include <span>

#include "brslogmodel.h"
#include "records/logexportfile.h"

namespace {

void checkOneLine(const brs::LogTextParts& parts) {
    if (parts.empty()) std::abort();
    for (const auto& part : parts) {
        if (part.text.find_first_of("\n\r") != std::string::npos) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const BRSLogTextContext context{
        std::make_shared<brs::LogLineComposer>(brs::LogDateFormats::from("%m/%d/%y", "%I:%M:%S %p"),
                                               nullptr),
        [] {
            auto accounts = std::make_shared<brs::users::AccountTable>();
            accounts->nameOfUid[501] = "demo";
            return accounts;
        }()};
    std::span<const uint8_t> in(data, size);
    for (size_t at = 0; at + brs::packet_log_record::kSize <= size;
         at += brs::packet_log_record::kSize) {
        auto record = in.subspan(at, brs::packet_log_record::kSize);
        checkOneLine(brsLogRowParts(BRSLogKind::firewall, record, context));
        auto r = brs::decodeRecord<brs::packet_log_record>(record);
        const std::string line = brsTabSeparatedLine(*r);
        if (!line.empty() && (line.back() != '\n' || line.find('\n') != line.size() - 1))
            std::abort();
    }
    if (size >= brs::app_log_record::kSize)
        checkOneLine(
            brsLogRowParts(BRSLogKind::application, in.first(brs::app_log_record::kSize), context));
    return 0;
}
