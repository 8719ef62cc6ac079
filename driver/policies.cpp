/*
 * Sets each selector's starting value and decides which selectors a process may set, and with what
 * values.
 */
#include "policies.h"

#include "records/codes.h"

namespace brs::driver {

Policies::Policies() {
    for (int sel : {SEL_TCP_IN, SEL_TCP_OUT, SEL_UDP_IN, SEL_UDP_OUT, SEL_ICMP_IN, SEL_ICMP_OUT,
                    SEL_APP_POLICY}) {
        set(sel, POLICY_ALLOW);
    }
    set(SEL_TCP_ASK_IN, POLICY_DENY);
    set(SEL_TCP_ASK_OUT, POLICY_DENY);
    set(SEL_FIREWALL_OFF, 0);
    set(SEL_LOOPBACK, 1);
    set(SEL_APP_SYSTEM, 1);
    set(SEL_FLOOD_INFO, 0);
    set(SEL_IPFW, 0);
    set(SEL_CLASSIC, 1);
}

bool Policies::settable(int selector) {
    return (selector >= SEL_TCP_IN && selector <= SEL_ICMP_OUT && selector != SEL_TCP_ASK_OUT) ||
           (selector >= SEL_APP_POLICY && selector <= kMaxSelector);
}

bool Policies::validValue(int selector, int32_t value) {
    // Selectors from SEL_FIREWALL_OFF up are switches and take any value. Below that, a policy
    // word may use only its low 8 bits: 0xFF passes, 0x100 fails.
    if (selector >= SEL_FIREWALL_OFF) return true;
    return (value & ~0xFF) == 0;
}

int32_t Policies::tcpInput() const {
    int32_t ask = get(SEL_TCP_ASK_IN);
    // While the ask word has POLICY_ASK set, it stands in for the TCP input policy.
    return (ask & POLICY_ASK) ? ask : get(SEL_TCP_IN);
}

}  // namespace brs::driver
