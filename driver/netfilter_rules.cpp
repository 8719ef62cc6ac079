#include "netfilter_rules.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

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

// The whole rule set of one family, for iptables-restore --noflush: the
// chain declarations empty the chains if they exist.
std::string NetfilterRules::ruleset(bool ipv6, bool loopbackAllowed) const {
    const std::string mark = "-m mark --mark " + hex(kRejectMark) + "/" + hex(kRejectMask);
    const std::string unreachable = ipv6 ? "icmp6-port-unreachable" : "icmp-port-unreachable";
    const std::string queue = " -j NFQUEUE --queue-num " + std::to_string(queue_) + "\n";
    std::string text = "*filter\n";
    text += std::string(":") + kInputChain + " - [0:0]\n:" + kOutputChain + " - [0:0]\n";
    for (auto [chain, device] : {std::pair{kInputChain, "-i"}, std::pair{kOutputChain, "-o"}}) {
        const std::string add = std::string("-A ") + chain + " ";
        if (loopbackAllowed) text += add + device + " lo -j ACCEPT\n";
        text += add + mark + " -p tcp -j REJECT --reject-with tcp-reset\n";
        text += add + mark + " -j REJECT --reject-with " + unreachable + "\n";
        if (ipv6) {
            // Neighbour discovery is IPv6's address resolution: like ARP
            // for IPv4 it stays outside the filter.
            for (int type = 133; type <= 136; ++type) {
                text += add + "-p ipv6-icmp --icmpv6-type " + std::to_string(type) + " -j ACCEPT\n";
            }
        }
        text += add + "-p tcp" + queue;
        text += add + "-p udp" + queue;
        text += add + (ipv6 ? "-p ipv6-icmp" : "-p icmp") + queue;
    }
    text += std::string("-I INPUT 1 -j ") + kInputChain + "\n";
    text += std::string("-I OUTPUT 1 -j ") + kOutputChain + "\nCOMMIT\n";
    return text;
}

void NetfilterRules::removeFamily(bool ipv6) {
    // Every hook (an earlier driver may have left more than one), then the
    // chains themselves.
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

bool NetfilterRules::install(bool loopbackAllowed) {
    for (bool ipv6 : {false, true}) {
        removeFamily(ipv6);
        auto r = runTool({std::string(tool(ipv6)) + "-restore", "-w", "--noflush"},
                         ruleset(ipv6, loopbackAllowed));
        if (r.status != 0) {
            logFailure(std::string("Installing the ") + tool(ipv6) + " rules", r);
            remove();
            return false;
        }
    }
    loopback_ = loopbackAllowed;
    return true;
}

bool NetfilterRules::setLoopback(bool allowed) {
    if (allowed == loopback_) return true;
    bool ok = true;
    for (bool ipv6 : {false, true}) {
        for (auto [chain, device] : {std::pair{kInputChain, "-i"}, std::pair{kOutputChain, "-o"}}) {
            std::vector<std::string> args = {allowed ? "-I" : "-D", chain};
            if (allowed) args.push_back("1");
            args.insert(args.end(), {device, "lo", "-j", "ACCEPT"});
            auto r = iptables(ipv6, args);
            if (r.status != 0) {
                logFailure(std::string(tool(ipv6)) + " loopback rule", r);
                ok = false;
            }
        }
    }
    loopback_ = allowed;
    return ok;
}

void NetfilterRules::remove() {
    removeFamily(false);
    removeFamily(true);
}

bool NetfilterRules::installed() {
    for (bool ipv6 : {false, true}) {
        if (iptables(ipv6, {"-n", "-L", kInputChain}).status == 0) return true;
        if (iptables(ipv6, {"-n", "-L", kOutputChain}).status == 0) return true;
    }
    return false;
}

}  // namespace brs::driver
