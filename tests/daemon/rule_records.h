// Rule and application-rule records the daemon's tests add to the driver:
// any address, all source ports, one destination port.
#pragma once

#include <string>

#include "records/codes.h"
#include "records/records.h"

namespace brs {

inline rule_entry makeRule(int32_t flags, uint16_t port, const char* comment = "") {
    rule_entry r;
    r.flags = flags;
    r.src_addr = r.dst_addr = 0xFFFFFFFF;  // any address, mask 0
    r.src_port = kAllPorts;
    r.dst_port = {port, port};
    r.comment.set(comment);
    return r;
}

// For every user and any address.
inline app_rule_entry makeAppRule(const std::string& path, int32_t flags) {
    app_rule_entry r;
    r.app_path.set(path);
    r.flags = flags | APP_ALL_USERS;
    r.uid = -1;
    r.addr = 0xFFFFFFFF;
    return r;
}

}  // namespace brs
