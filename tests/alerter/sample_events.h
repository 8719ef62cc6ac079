// The sample event of the alert windows' screenshots and tests: a
// connection from 10.0.0.5:51000 to 10.0.0.1:22 on the loopback device.
#pragma once

#include "records/records.h"

namespace brs::test {

inline brisel_message_entry sampleEvent(int32_t flags) {
    brisel_message_entry e;
    e.flags = flags;
    e.src_addr = 0x0A000005;
    e.dst_addr = 0x0A000001;
    e.src_port = {51000, 0};
    e.dst_port = {22, 0};
    e.interface_name.set("lo");
    e.uid = 0;
    return e;
}

}  // namespace brs::test
