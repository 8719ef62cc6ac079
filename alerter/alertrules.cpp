/*
 * Maps auto-respond settings to the answer codes the alert windows end with, and builds the short
 * texts those windows show for ports, masked addresses and protocols.
 */
#include "alertrules.h"

#include "hvutil.h"
#include "records/codes.h"

namespace brs::alerter {

int askAnswerForAutoRespond(int respondAction) {
    // Action 0 maps to allow and 1 to deny; any other value, for example 7, maps to ignore.
    if (respondAction == 0) return code::kAskAllow;
    if (respondAction == 1) return code::kAskDeny;
    return code::kAskIgnore;
}

int appAnswerForAutoRespond(int respondAction, bool eventAllowed) {
    // Auto-respond never denies a denied application or allows an allowed one.
    if (respondAction == 0 && !eventAllowed) return code::kAppReverse;
    // For example, an allowed application with action 1 is reversed to denied, while the same
    // event with action 0 is just dismissed.
    if (respondAction == 1 && eventAllowed) return code::kAppReverse;
    return code::kAppDismiss;
}

std::string portPairText(port_pair ports, const std::string& allText) {
    // A pair whose high is 0 is one port, so {80, 0} gives "80". {1024, 2048} gives "1024-2048",
    // and only {0, 65535} gives allText.
    if (ports.high == 0) return std::to_string(ports.low);
    if (ports.low != 0 || ports.high != 0xFFFF) {
        return std::to_string(ports.low) + "-" + std::to_string(ports.high);
    }
    return allText;
}

std::string maskedAddressText(uint32_t address, uint16_t maskBits, const std::string& anyText) {
    // The first shown byte is the top eight bits, so 0xC0A80105 with mask 24 gives "192.168.1.x".
    const std::string byte[4] = {std::to_string(address >> 24), std::to_string((address >> 16) & 0xFF),
                                 std::to_string((address >> 8) & 0xFF), std::to_string(address & 0xFF)};
    switch (maskBits) {
        case 8: return byte[0] + ".x.x.x";
        case 16: return byte[0] + "." + byte[1] + ".x.x";
        case 24: return byte[0] + "." + byte[1] + "." + byte[2] + ".x";
        case 32: return addressText(address);
        default: return anyText;
    }
}

std::string protocolWord(int32_t flags, const std::string& unknownText) {
    // When several protocol bits are set, TCP wins over UDP, and UDP wins over ICMP.
    if (flags & EVT_TCP) return "TCP";
    if (flags & EVT_UDP) return "UDP";
    if (flags & EVT_ICMP) return "ICMP";
    return unknownText;
}

}  // namespace brs::alerter
