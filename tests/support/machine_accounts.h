// Unprivileged accounts of this machine, for tests that run a program
// under another account than root: the bus accepts only uids the machine's
// account database knows, so tests borrow existing system accounts (such
// as daemon and bin) and give them names in the test root's own database.
// Nothing on the machine is changed, so runs may overlap.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brs::test {

struct MachineAccount {
    uid_t uid;
    gid_t gid;
};

// The first unprivileged accounts of the machine's database, distinct uids;
// fewer when the machine has fewer.
std::vector<MachineAccount> machineAccounts(std::size_t wanted);

// The test root's account database line naming the account, with its home
// at /Users/<name>.
std::string passwdLine(const std::string& name, MachineAccount account);

// The setpriv arguments that run program with args under the account,
// without supplementary groups.
std::vector<std::string> asAccount(MachineAccount account, const std::string& program,
                                   const std::vector<std::string>& args);

// One call by channel_peer under the account, with the connection key, in
// environment (which names the bus): the last line that answers ("result
// N", "sent" or "error <name>"; Qt may warn on other lines), or what went
// wrong. answered: a one-way call asks for the receiver's answer, so a
// refusal comes back as "error <name>".
std::string callAsAccount(MachineAccount account, uint32_t key, const std::string& service,
                          const std::string& member, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment,
                          bool answered = false);

}  // namespace brs::test
