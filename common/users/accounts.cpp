/*
 * Reads accounts and groups through the C library's database functions at the real root, and
 * otherwise by parsing the root's passwd, group and login.defs files. forEachAccount holds
 * pwdthreadlock while it enumerates. Off the real root, findAccountWhere reuses it, so a search by
 * name or id is a linear scan under that lock. At the real root the reentrant getpwnam_r and
 * getpwuid_r calls run without the lock. Those look-ups start with a 4096-byte buffer and double
 * it on ERANGE, up to a fixed limit.
 */
#include "accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "hvutil.h"
#include "paths.h"
#include "syslogger.h"

namespace brs::users {
namespace {

// Null name or home fields become empty strings.
Account accountFrom(const passwd& pw) {
    return Account{pw.pw_name ? pw.pw_name : "", pw.pw_uid, pw.pw_gid,
                   pw.pw_dir ? pw.pw_dir : ""};
}

// A file of the database under a root other than "/"; logged when missing.
FILE* openDatabaseFile(std::string_view systemPath) {
    std::string path = paths::real(systemPath);
    FILE* file = std::fopen(path.c_str(), "re");
    if (file == nullptr) {
        char reason[40];
        hv_strerror_r(errno, reason, sizeof reason);
        logMessage("Unable to read the account database %s: %s", path.c_str(), reason);
    }
    return file;
}

// Buffer sizes for the reentrant look-ups; grown on ERANGE.
constexpr std::size_t kInitialBuffer = 4096;
// Doubling from 4096 reaches this limit after eight steps; an entry still too large then fails the
// look-up.
constexpr std::size_t kMaxBuffer = 1 << 20;

}  // namespace

std::string Account::realHome() const { return paths::real(home); }

// A function-local static, so it is constructed on first use whatever the order of static
// initialization.
std::mutex& pwdthreadlock() {
    static std::mutex lock;
    return lock;
}

void forEachAccount(const std::function<bool(const Account&)>& visit) {
    std::lock_guard guard(pwdthreadlock());
    if (paths::isRealRoot()) {
        // setpwent rewinds the shared enumeration so each pass starts at the first entry; endpwent
        // closes it before the lock is released.
        setpwent();
        while (passwd* pw = getpwent()) {
            if (!visit(accountFrom(*pw))) break;
        }
        endpwent();
        return;
    }
    FILE* file = openDatabaseFile(paths::kPasswdFile);
    if (file == nullptr) return;
    // fgetpwent keeps its result in shared storage, so this pass also stays under the lock.
    while (passwd* pw = fgetpwent(file)) {
        if (!visit(accountFrom(*pw))) break;
    }
    std::fclose(file);
}

namespace {

// One account: from the root's passwd file when the root is not the real
// one, else from the system's database through lookup (getpwnam_r or
// getpwuid_r with its key), growing the buffer while it is too small.
std::optional<Account> findAccountWhere(const std::function<bool(const Account&)>& matches,
                                        const std::function<int(passwd*, char*, std::size_t, passwd**)>& lookup) {
    if (!paths::isRealRoot()) {
        std::optional<Account> found;
        // The visitor returns false once found is set, so the first matching account the file
        // lists is the one returned.
        forEachAccount([&](const Account& a) {
            if (matches(a)) found = a;
            return !found;
        });
        return found;
    }
    std::vector<char> buffer(kInitialBuffer);
    passwd pw{};
    passwd* result = nullptr;
    int rc;
    // Only ERANGE grows the buffer. Any other error, or no entry (rc 0 with result null), yields
    // nullopt.
    while ((rc = lookup(&pw, buffer.data(), buffer.size(), &result)) == ERANGE &&
           buffer.size() < kMaxBuffer) {
        buffer.resize(buffer.size() * 2);
    }
    if (rc != 0 || result == nullptr) return std::nullopt;
    return accountFrom(pw);
}

}  // namespace

std::optional<Account> findAccount(std::string_view name) {
    const std::string wanted(name);
    return findAccountWhere([&](const Account& a) { return a.name == wanted; },
                            [&](passwd* pw, char* buffer, std::size_t size, passwd** result) {
                                return getpwnam_r(wanted.c_str(), pw, buffer, size, result);
                            });
}

std::optional<Account> findAccountById(uid_t uid) {
    return findAccountWhere([&](const Account& a) { return a.uid == uid; },
                            [&](passwd* pw, char* buffer, std::size_t size, passwd** result) {
                                return getpwuid_r(uid, pw, buffer, size, result);
                            });
}

std::optional<Account> currentAccount() { return findAccountById(getuid()); }

gid_t groupIdNamed(std::string_view name) {
    std::string wanted(name);
    std::vector<char> buffer(kInitialBuffer);
    group gr{};
    group* result = nullptr;
    if (paths::isRealRoot()) {
        int rc;
        while ((rc = getgrnam_r(wanted.c_str(), &gr, buffer.data(), buffer.size(), &result)) ==
                   ERANGE &&
               buffer.size() < kMaxBuffer) {
            buffer.resize(buffer.size() * 2);
        }
        // A missing group and a failed look-up both give 0, the same value as the root group's id.
        return rc == 0 && result != nullptr ? result->gr_gid : 0;
    }
    FILE* file = openDatabaseFile(paths::kGroupFile);
    if (file == nullptr) return 0;
    gid_t gid = 0;
    for (;;) {
        // An error other than ERANGE, including end of file, ends the search with gid still 0.
        int rc = fgetgrent_r(file, &gr, buffer.data(), buffer.size(), &result);
        if (rc == ERANGE && buffer.size() < kMaxBuffer) {
            // The entry did not fit: read it again with a larger buffer.
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || result == nullptr) break;
        // The first group of that name in the file wins.
        if (wanted == result->gr_name) {
            gid = result->gr_gid;
            break;
        }
    }
    std::fclose(file);
    return gid;
}

uid_t firstUserId() {
    constexpr uid_t kUsual = 1000;
    std::FILE* file = std::fopen(paths::real(paths::kLoginDefsFile).c_str(), "re");
    if (file == nullptr) return kUsual;
    uid_t uid = kUsual;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        // "UID_MIN <number>", blanks around; comments start with '#'.
        char key[16];
        unsigned long value = 0;
        // A later valid UID_MIN line overrides an earlier one. Commented lines do not match, since
        // their first word starts with '#', and values above 2147483647 are ignored. Example:
        // "UID_MIN 500" gives 500.
        if (std::sscanf(line, " %15s %lu", key, &value) == 2 && std::strcmp(key, "UID_MIN") == 0 &&
            value <= 0x7FFFFFFFul) {
            uid = static_cast<uid_t>(value);
        }
    }
    std::fclose(file);
    return uid;
}

}  // namespace brs::users
