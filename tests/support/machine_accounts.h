// Unprivileged accounts of this machine, for tests that run a program
// under another account than root: the bus accepts only uids the machine's
// account database knows, so tests borrow existing system accounts (such
// as daemon and bin) and give them names in the test root's own database.
// Nothing on the machine is changed, so runs may overlap.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace brs::test {

struct MachineAccount {
    uid_t uid;
    gid_t gid;
};

// The first unprivileged accounts of the machine's database, distinct uids;
// fewer when the machine has fewer.
std::vector<MachineAccount> machineAccounts(std::size_t wanted);

}  // namespace brs::test
