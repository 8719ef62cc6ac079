#include "netfilter_rules.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>
#include <tuple>

#include "syslogger.h"

extern char** environ;

namespace brs::driver {
namespace {

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

const char* tool(bool ipv6) { return ipv6 ? "ip6tables" : "iptables"; }

std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

ToolResult iptables(bool ipv6, std::vector<std::string> args) {
    args.insert(args.begin(), {tool(ipv6), "-w"});
    return runTool(args);
}

void logFailure(const std::string& what, const ToolResult& r) {
    std::string output = r.output;
    while (!output.empty() && output.back() == '\n') output.pop_back();
    logMessage("BRSDriver: %s failed (status %d): %s\n", what.c_str(), r.status, output.c_str());
}

}  // namespace

ToolResult runTool(const std::vector<std::string>& argv, const std::string& input) {
    ToolResult result;
    std::string program = findProgram(argv.at(0));
    if (program.empty()) {
        result.output = argv[0] + " not found";
        return result;
    }
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return result;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc == 0) {
        // The rule sets are small: they fit the pipe, so writing first
        // cannot block against the tool's own output.
        std::size_t done = 0;
        while (done < input.size()) {
            ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
    }
    ::close(in[1]);
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        result.output.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (rc != 0) {
        result.output = "cannot run " + program;
        return result;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

namespace {

// What `iptables -S` shows of the driver's hooks and chains.
struct Present {
    int inputHooks = 0;
    int outputHooks = 0;
    int inputRules = -1;  // -1: no such chain
    int outputRules = -1;
};

int countLines(const std::string& text, const std::string& prefix, bool whole) {
    int n = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (whole ? line == prefix : line.starts_with(prefix)) ++n;
        start = end + 1;
    }
    return n;
}

std::optional<Present> present(bool ipv6) {
    auto r = iptables(ipv6, {"-S"});
    if (r.status != 0) return std::nullopt;
    Present p;
    const std::string in = NetfilterRules::kInputChain, out = NetfilterRules::kOutputChain;
    p.inputHooks = countLines(r.output, "-A INPUT -j " + in, true);
    p.outputHooks = countLines(r.output, "-A OUTPUT -j " + out, true);
    if (countLines(r.output, "-N " + in, true) > 0) p.inputRules = countLines(r.output, "-A " + in + " ", false);
    if (countLines(r.output, "-N " + out, true) > 0) p.outputRules = countLines(r.output, "-A " + out + " ", false);
    return p;
}

// Lines that make one hook exactly once: added where missing, extra copies
// (an older driver's) deleted.
std::string hookLines(const char* builtin, const char* chain, int hooks) {
    std::string text;
    if (hooks == 0) text += std::string("-I ") + builtin + " 1 -j " + chain + "\n";
    for (int i = 1; i < hooks; ++i) text += std::string("-D ") + builtin + " -j " + chain + "\n";
    return text;
}

}  // namespace

// The filtering rules of one family. The chain declarations of apply()
// empty the chains first, in the same transaction.
std::string NetfilterRules::filterRules(bool ipv6, const RuleSwitches& switches) const {
    const std::string mark = "-m mark --mark " + hex(kRejectMark) + "/" + hex(kRejectMask);
    const std::string unreachable = ipv6 ? "icmp6-port-unreachable" : "icmp-port-unreachable";
    // Without a bypass: a packet whose queue has no driver is dropped. The
    // balance hashes the addresses both ways alike: a connection's packets,
    // both directions, meet one queue, in order, and a handshake's answer
    // finds the thread that just decided its first packet still awake
    // (spreading by processor instead doubled the time connect() takes).
    const std::string queue =
        queueCount_ <= 1 ? " -j NFQUEUE --queue-num " + std::to_string(firstQueue_) + "\n"
                         : " -j NFQUEUE --queue-balance " + std::to_string(firstQueue_) + ":" +
                               std::to_string(firstQueue_ + queueCount_ - 1) + "\n";
    std::string text;
    for (auto [chain, device, otherAllowed] :
         {std::tuple{kInputChain, "-i", switches.otherInAllowed},
          std::tuple{kOutputChain, "-o", switches.otherOutAllowed}}) {
        const std::string add = std::string("-A ") + chain + " ";
        if (switches.loopbackAllowed) text += add + device + " lo -j ACCEPT\n";
        text += add + mark + " -p tcp -j REJECT --reject-with tcp-reset\n";
        text += add + mark + " -j REJECT --reject-with " + unreachable + "\n";
        if (ipv6) {
            // Neighbour discovery is IPv6's address resolution: like ARP
            // for IPv4 it stays outside the filter.
            for (int type = 133; type <= 136; ++type) {
                text += add + "-p ipv6-icmp --icmpv6-type " + std::to_string(type) + " -j ACCEPT\n";
            }
        }
        // The answers the REJECT rules make belong to the connection of
        // the packet they answer, which is never confirmed; the queue
        // would drop them (conntrack is on for the cache's marks): they
        // leave as the driver decided them, without a second decision.
        text += add + "-m conntrack --ctstate RELATED ! --ctstatus CONFIRMED -j ACCEPT\n";
        if (switches.generation != 0) {
            const bool inbound = std::string_view(device) == "-i";
            const uint32_t direction = inbound ? kCacheInbound : kCacheOutbound;
            const uint32_t generation = switches.generation & kGenerationMask;
            const std::string repeated = "-m mark --mark " + hex(cacheMark(inbound, generation)) + " ";
            // A repeated allowed packet: a mark of another generation is
            // reset, the direction's bit set, and the packet accepted.
            text += add + repeated + "-m connmark ! --mark " + hex(generation) + "/" + hex(kGenerationMask) +
                    " -j CONNMARK --set-xmark " + hex(generation) + "/0xffffffff\n";
            text += add + repeated + "-j CONNMARK --set-xmark " + hex(direction) + "/" + hex(direction) + "\n";
            text += add + repeated + "-j ACCEPT\n";
            // The cached connections: SYN, FIN and RST still reach the
            // driver (kept state follows them, the flood watcher sees
            // SYNs); ICMP is never cached.
            const std::string current =
                "-m connmark --mark " + hex(direction | generation) + "/" + hex(direction | kGenerationMask);
            text += add + "-p tcp --tcp-flags SYN,FIN,RST NONE " + current + " -j ACCEPT\n";
            text += add + "-p udp " + current + " -j ACCEPT\n";
        }
        text += add + "-p tcp" + queue;
        text += add + "-p udp" + queue;
        text += add + (ipv6 ? "-p ipv6-icmp" : "-p icmp") + queue;
        // Every other IP protocol: dropped here, or back to the built-in
        // chain (and whatever else the machine's rules say).
        if (!otherAllowed) text += add + "-j DROP\n";
    }
    return text;
}

std::string NetfilterRules::closedRules() {
    std::string text;
    for (auto [chain, device] : {std::pair{kInputChain, "-i"}, std::pair{kOutputChain, "-o"}}) {
        text += std::string("-A ") + chain + " " + device + " lo -j ACCEPT\n";
        text += std::string("-A ") + chain + " -j DROP\n";
    }
    return text;
}

bool NetfilterRules::apply(bool ipv6, const std::string& rules) {
    // Where the hooks are missing, the transaction adds them; where they
    // are present it leaves them alone, so they never go missing.
    Present now = present(ipv6).value_or(Present{});
    std::string text = "*filter\n";
    text += std::string(":") + kInputChain + " - [0:0]\n:" + kOutputChain + " - [0:0]\n";
    text += rules;
    text += hookLines("INPUT", kInputChain, now.inputHooks);
    text += hookLines("OUTPUT", kOutputChain, now.outputHooks);
    text += "COMMIT\n";
    auto r = runTool({std::string(tool(ipv6)) + "-restore", "-w", "--noflush"}, text);
    if (r.status != 0) {
        logFailure(std::string("Installing the ") + tool(ipv6) + " rules", r);
        return false;
    }
    expectedInput_[ipv6] = countLines(rules, std::string("-A ") + kInputChain + " ", false);
    expectedOutput_[ipv6] = countLines(rules, std::string("-A ") + kOutputChain + " ", false);
    return true;
}

bool NetfilterRules::install(const RuleSwitches& switches) {
    bool ok = true;
    for (bool ipv6 : {false, true}) ok = apply(ipv6, filterRules(ipv6, switches)) && ok;
    return ok;
}

bool NetfilterRules::close() {
    bool ok = true;
    for (bool ipv6 : {false, true}) ok = apply(ipv6, closedRules()) && ok;
    return ok;
}

bool NetfilterRules::intact() const {
    for (bool ipv6 : {false, true}) {
        auto p = present(ipv6);
        if (!p || p->inputHooks != 1 || p->outputHooks != 1 || p->inputRules != expectedInput_[ipv6] ||
            p->outputRules != expectedOutput_[ipv6]) {
            return false;
        }
    }
    return true;
}

void NetfilterRules::remove() {
    for (bool ipv6 : {false, true}) {
        // Every hook (an earlier driver may have left more than one), then
        // the chains themselves.
        for (auto [builtin, chain] :
             {std::pair{"INPUT", kInputChain}, std::pair{"OUTPUT", kOutputChain}}) {
            for (int i = 0; i < 8 && iptables(ipv6, {"-D", builtin, "-j", chain}).status == 0; ++i) {
            }
        }
        for (const char* chain : {kInputChain, kOutputChain}) {
            if (iptables(ipv6, {"-n", "-L", chain}).status != 0) continue;
            for (const char* op : {"-F", "-X"}) {
                auto r = iptables(ipv6, {op, chain});
                if (r.status != 0) logFailure(std::string(tool(ipv6)) + " " + op + " " + chain, r);
            }
        }
    }
}

bool NetfilterRules::installed() {
    for (bool ipv6 : {false, true}) {
        if (iptables(ipv6, {"-n", "-L", kInputChain}).status == 0) return true;
        if (iptables(ipv6, {"-n", "-L", kOutputChain}).status == 0) return true;
    }
    return false;
}

}  // namespace brs::driver
