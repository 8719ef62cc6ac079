// What the driver holds, read from it directly (not through the daemon):
// the rules of each table as short texts and the policy words, so a test
// compares the whole configuration at once.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "driver/driver_client.h"
#include "driver/driver_protocol.h"
#include "paths.h"
#include "records/codes.h"
#include "records/listing.h"

namespace brs::test {

// "flags src/mask ports > dst/mask ports comment", e.g.
// "0x124 any 0-65535 > any 548-548 Allow AppleShare".
inline std::string driverRuleText(const rule_entry& r) {
    auto address = [](uint16_t mask, uint32_t addr) {
        return mask == 0 && addr == 0xFFFFFFFF ? std::string("any")
                                               : addressText(addr) + "/" + std::to_string(mask);
    };
    char text[320];
    std::snprintf(text, sizeof text, "%#x %s %u-%u > %s %u-%u %s", static_cast<unsigned>(r.flags),
                  address(r.src_mask, r.src_addr).c_str(), r.src_port.low, r.src_port.high,
                  address(r.dst_mask, r.dst_addr).c_str(), r.dst_port.low, r.dst_port.high,
                  r.comment.str().c_str());
    return text;
}

struct DriverState {
    std::map<int, std::vector<std::string>> tables;  // selector: rules in the driver's order
    std::map<int, int32_t> policies;                 // selector: word
    friend bool operator==(const DriverState&, const DriverState&) = default;
};

inline DriverState readDriverState() {
    DriverState state;
    int fd = brisel_open_device(paths::kControlDevice);
    int stat = 0, get = 0;
    brisel_get_number(fd, driver::kReqStatNumber, &stat);
    brisel_get_number(fd, driver::kReqGetPolicyNumber, &get);
    for (int sel = kFirstRuleTable; sel <= kLastRuleTable; ++sel) {
        int32_t word = 0;
        brisel_get_policy(get, sel, &word);
        state.policies[sel] = word;
        if (sel == SEL_TCP_ASK_OUT) continue;
        uint32_t length = 0;
        brisel_stat(stat, driver::kStatLength, sel, nullptr, &length);
        std::vector<uint8_t> stream(length);
        brisel_stat(stat, driver::kStatStream, sel, stream.data(), &length);
        auto& rules = state.tables[sel];
        if (auto table = decodeRuleTableListing(stream)) {
            for (const auto& rule : table->rules) rules.push_back(driverRuleText(rule));
        }
    }
    for (int sel : {SEL_IPFW, SEL_FIREWALL_OFF, SEL_LOOPBACK}) {
        int32_t word = 0;
        brisel_get_policy(get, sel, &word);
        state.policies[sel] = word;
    }
    brisel_close_device(fd);
    return state;
}

}  // namespace brs::test
