/*
 * Finds existing accounts on the machine and builds the passwd lines and setpriv command lines
 * that let test programs run as those accounts.
 */
#include "machine_accounts.h"

#include <pwd.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "child_process.h"
#include "temp_root.h"

namespace brs::test {

// Walks the passwd database, skipping uid 0 and any uid already found, and stops once wanted
// accounts are collected; it may return fewer.
std::vector<MachineAccount> machineAccounts(std::size_t wanted) {
    std::vector<MachineAccount> found;
    setpwent();
    while (passwd* pw = getpwent()) {
        const bool known = std::any_of(found.begin(), found.end(),
                                       [&](const MachineAccount& a) { return a.uid == pw->pw_uid; });
        if (pw->pw_uid != 0 && !known) found.push_back({pw->pw_uid, pw->pw_gid});
        if (found.size() == wanted) break;
    }
    endpwent();
    return found;
}

// With the name "tester" and uid and gid 1001, this gives
// "tester:x:1001:1001::/Users/tester:/bin/sh\n", with an empty comment field.
std::string passwdLine(const std::string& name, MachineAccount account) {
    return name + ":x:" + std::to_string(account.uid) + ":" + std::to_string(account.gid) +
           "::/Users/" + name + ":/bin/sh\n";
}

std::vector<std::string> asAccount(MachineAccount account, const std::string& program,
                                   const std::vector<std::string>& args) {
    // With these setpriv options the program runs with its real and effective uid and gid set to
    // the account's, and with no supplementary groups.
    std::vector<std::string> wrapped = {"--reuid=" + std::to_string(account.uid),
                                        "--regid=" + std::to_string(account.gid), "--clear-groups",
                                        program};
    wrapped.insert(wrapped.end(), args.begin(), args.end());
    return wrapped;
}

std::string callAsAccount(MachineAccount account, uint32_t key, const std::string& service,
                          const std::string& member, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment, bool answered) {
    std::vector<std::string> args = {answered ? "call-answered" : "call", std::to_string(key),
                                     service, member};
    args.insert(args.end(), arguments.begin(), arguments.end());
    ChildProcess client("/usr/bin/setpriv",
                        asAccount(account, buildDir() + "/tests/channels/channel_peer", args),
                        environment);
    // Returns "no answer" when the peer has not exited within 30 seconds.
    if (!client.wait(std::chrono::seconds(30))) return "no answer";
    std::istringstream lines(client.output());
    std::string line, answer = "nothing printed: " + client.output();
    // The last line that is a result, "sent" or an error wins; if there is none, the whole output
    // is returned after "nothing printed: ".
    while (std::getline(lines, line)) {
        if (line.starts_with("result ") || line == "sent" || line.starts_with("error ")) answer = line;
    }
    return answer;
}

}  // namespace brs::test
