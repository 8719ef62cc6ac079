// brsdriverctl --root R COMMAND ...: drives BRSDriver from the command line.
//   packet PROTO DIR SRC:PORT DST:PORT IFACE [syn|synack|fin|rst] [--uid N --app PATH]
//   inject                      queue raw 1092-byte message entries from stdin
//   key                         the connection key, as request 0 on brsk1
//   dump                        the tables, policies and queue, readable
//   rule add|delete WORDS...    add or delete a rule (see driver_text.h)
//   policy SELECTOR [VALUE]     read or set a policy word or switch
//   events N                    read N events with brisel_get_packet and print them
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/driver_client.h"
#include "driver_text.h"
#include "hvutil.h"
#include "paths.h"
#include "programinfo.h"

namespace {

using namespace brs;

// The message comes from errno as it is now, so callers restore errno after closing the device. It
// always returns 1.
int fail(const std::string& what) {
    char text[40];
    hv_strerror_r(errno, text, sizeof text);
    std::fprintf(stderr, "brsdriverctl: %s: %s\n", what.c_str(), text);
    return 1;
}

// On success the driver's reply is printed with a newline added if it lacks one. On failure the
// reply text is the error, or errno when the reply is empty.
int toolRequest(uint32_t request, std::span<const uint8_t> payload) {
    std::vector<uint8_t> reply;
    int rc = brisel_tool_request(request, payload, reply);
    std::string text(reply.begin(), reply.end());
    if (rc != 0) {
        if (text.empty()) return fail("driver request");
        std::fprintf(stderr, "brsdriverctl: %s\n", text.c_str());
        return 1;
    }
    std::fputs(text.c_str(), stdout);
    if (!text.empty() && text.back() != '\n') std::fputc('\n', stdout);
    return 0;
}

int packetCommand(const std::vector<std::string>& words) {
    std::string joined;
    // Words are joined with newlines and no trailing newline: "tcp", "in" becomes "tcp\nin".
    for (std::size_t i = 0; i < words.size(); ++i) joined += (i ? "\n" : "") + words[i];
    return toolRequest(driver::kToolPacket,
                       {reinterpret_cast<const uint8_t*>(joined.data()), joined.size()});
}

int injectCommand() {
    // All of stdin is read into memory before anything is sent.
    std::vector<uint8_t> input((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    constexpr std::size_t entry = brisel_message_entry::kSize;
    // Empty input is refused as well as a partial entry; the exit code is 1.
    if (input.empty() || input.size() % entry != 0) {
        std::fprintf(stderr, "brsdriverctl: input is not a whole number of %zu-byte entries\n", entry);
        return 1;
    }
    // The largest multiple of the entry size that fits in one request, so no entry is split: a
    // limit holding two and a half entries gives two per request.
    const std::size_t chunk = (driver::kMaxRequestPayload / entry) * entry;
    for (std::size_t at = 0; at < input.size(); at += chunk) {
        std::size_t n = std::min(chunk, input.size() - at);
        // Stops at the first failed request; entries sent before it stay queued.
        if (int rc = toolRequest(driver::kToolInject, {input.data() + at, n})) return rc;
    }
    return 0;
}

int keyCommand() {
    int fd = brisel_open_device(paths::kKeyDevice);
    if (fd < 0) return fail("cannot open " + paths::real(paths::kKeyDevice));
    uint8_t bytes[4];
    int rc = brisel_control(fd, driver::kReqGetKey, bytes, sizeof bytes);
    // errno is saved across the close so fail reports the control request's error.
    int saved = errno;
    brisel_close_device(fd);
    errno = saved;
    if (rc != 0) return fail("key request");
    // The four bytes are printed in order as eight hexadecimal digits.
    std::printf("%02x%02x%02x%02x\n", bytes[0], bytes[1], bytes[2], bytes[3]);
    return 0;
}

int ruleCommand(const std::vector<std::string>& words) {
    // Usage errors exit with 2, failures with 1.
    if (words.empty() || (words[0] != "add" && words[0] != "delete")) {
        std::fprintf(stderr, "brsdriverctl: rule add|delete PROTO DIR ACTION SRC DST ...\n");
        return 2;
    }
    std::string error;
    auto rule = driver::parseRuleWords({words.begin() + 1, words.end()},
                                       static_cast<uint32_t>(std::time(nullptr)), error);
    if (!rule) {
        std::fprintf(stderr, "brsdriverctl: %s\n", error.c_str());
        return 2;
    }
    int fd = brisel_open_device(paths::kControlDevice);
    if (fd < 0) return fail("cannot open " + paths::real(paths::kControlDevice));
    auto bytes = encodeRecord(*rule);
    uint32_t request = words[0] == "add" ? driver::kReqAddRule : driver::kReqDeleteRule;
    int rc = brisel_control(fd, request, bytes.data(), bytes.size());
    int saved = errno;
    brisel_close_device(fd);
    errno = saved;
    if (rc != 0) return fail("rule " + words[0]);
    std::printf("%s: %s\n", words[0] == "add" ? "added" : "deleted", driver::ruleText(*rule).c_str());
    return 0;
}

// Fetches the number that a later policy or packet call needs, over its own short-lived connection
// to the control device; returns 0, or 1 after printing the error.
int numberOf(uint32_t request, int& number) {
    int fd = brisel_open_device(paths::kControlDevice);
    if (fd < 0) return fail("cannot open " + paths::real(paths::kControlDevice));
    int rc = brisel_get_number(fd, request, &number);
    int saved = errno;
    brisel_close_device(fd);
    errno = saved;
    return rc == 0 ? 0 : fail("number request");
}

int policyCommand(const std::vector<std::string>& words) {
    if (words.empty() || words.size() > 2) {
        std::fprintf(stderr, "brsdriverctl: policy SELECTOR [VALUE]\n");
        return 2;
    }
    // atoi turns a non-numeric selector into 0.
    int selector = std::atoi(words[0].c_str());
    int number = 0;
    if (words.size() == 2) {
        if (numberOf(driver::kReqSetPolicyNumber, number)) return 1;
        // Base 0 accepts decimal, hexadecimal with 0x and octal with a leading 0: "0x10" gives 16.
        auto value = static_cast<int32_t>(std::strtol(words[1].c_str(), nullptr, 0));
        if (brisel_set_policy(number, selector, value) != 0) return fail("set policy");
    }
    // The value is always read back, so after a set the output shows what the driver now holds.
    if (numberOf(driver::kReqGetPolicyNumber, number)) return 1;
    int32_t value = 0;
    if (brisel_get_policy(number, selector, &value) != 0) return fail("get policy");
    std::printf("%d %s: %s\n", selector, driver::selectorName(selector).c_str(),
                driver::policyText(value).c_str());
    return 0;
}

int eventsCommand(const std::vector<std::string>& words) {
    // One event by default; 0 or a negative count prints none.
    long count = words.empty() ? 1 : std::atol(words[0].c_str());
    int number = 0;
    if (numberOf(driver::kReqGetPacketNumber, number)) return 1;
    alarm(10);  // never hang a script that expected more events than came
    for (long i = 0; i < count; ++i) {
        RecordBytes<brisel_message_entry> bytes{};
        // Each call waits for the next event; the alarm above bounds the wait.
        if (brisel_get_packet(number, bytes) != 0) return fail("get packet");
        std::printf("%s\n", driver::eventText(*decodeRecord<brisel_message_entry>(bytes)).c_str());
        // Each line is flushed at once so a pipe sees it even if the alarm later ends the process.
        std::fflush(stdout);
    }
    return 0;
}

constexpr const char* kUsage =
    "usage: brsdriverctl [--root R] packet PROTO DIR SRC:PORT DST:PORT IFACE [syn|synack|fin|rst] "
    "[--uid N --app PATH]\n"
    "       brsdriverctl [--root R] inject|key|dump\n"
    "       brsdriverctl [--root R] rule add|delete PROTO DIR ACTION SRC DST [options]\n"
    "       brsdriverctl [--root R] policy SELECTOR [VALUE]\n"
    "       brsdriverctl [--root R] events [N]\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // An information request is answered before any other argument is looked at, with exit 0.
    if (brs::answeredInfoRequest(argc, argv, "brsdriverctl", kUsage)) return 0;
    // After the root argument is taken, argv[1] is read as the command.
    if (!paths::takeRootArgument(argc, argv) || argc < 2) return usage();
    std::string command = argv[1];
    std::vector<std::string> words(argv + 2, argv + argc);
    if (command == "packet") return packetCommand(words);
    // inject, key and dump take no words; extra words fall through to the usage text.
    if (command == "inject" && words.empty()) return injectCommand();
    if (command == "key" && words.empty()) return keyCommand();
    if (command == "dump" && words.empty()) return toolRequest(driver::kToolDump, {});
    if (command == "rule") return ruleCommand(words);
    if (command == "policy") return policyCommand(words);
    if (command == "events") return eventsCommand(words);
    // An unknown command prints the usage and exits with 2.
    return usage();
}
