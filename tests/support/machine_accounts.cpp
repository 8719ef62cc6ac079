#include "machine_accounts.h"

#include <pwd.h>

#include <algorithm>

namespace brs::test {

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

}  // namespace brs::test
