/*
 * Carries files left at an older layout's places to their current places and records each outcome
 * in a LayoutMoves. System places are carried by path through carry, which renames into a free
 * place, merges a folder already there entry by entry, or sets the item aside under a ".older"
 * name, and copies with copyAcross when a rename crosses file systems. User places go through
 * UserFolder descriptors, so no link inside a home is followed. moveOlderLayout runs the system
 * pass first, then each distinct home once, and logs every result at the end.
 */
#include "olderlayout.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "paths.h"
#include "syslogger.h"
#include "userfiles.h"

namespace brs::users {
namespace {

namespace fs = std::filesystem;

// Bounds carry's recursion into folders present at both places; at this depth a folder already
// present at the target is set aside whole instead of merged.
constexpr int kMaxDepth = 32;
constexpr std::string_view kAsideSuffix = ".older";

// lstat, so a dangling link counts as present, and st receives the link's own status, not its
// target's.
bool present(const std::string& path, struct stat* st = nullptr) {
    struct stat local {};
    return lstat(path.c_str(), st != nullptr ? st : &local) == 0;
}

// The first of name.older, name.older-2, ... that the test does not find.
template <typename Exists>
std::string asideName(const std::string& name, Exists exists) {
    // For "a" with "a.older" and "a.older-2" taken, the loop tests those two and returns
    // "a.older-3"; there is never a "-1" name.
    std::string candidate = name + std::string(kAsideSuffix);
    for (int n = 2; exists(candidate); ++n) {
        candidate = name + std::string(kAsideSuffix) + "-" + std::to_string(n);
    }
    return candidate;
}

// The error-code overload throws nothing, and parents that already exist are not an error.
bool makeParents(const std::string& path) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    return !ec;
}

// The state folders lie on another file system than the older places: the
// item is copied with its owners (links as links), then the older one goes.
bool copyAcross(const std::string& from, const std::string& to) {
    std::error_code ec;
    // recursive copies a whole folder, and copy_symlinks copies links as links instead of their
    // targets.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    // lchown sets a copied link's own owner rather than its target's, and a failure there is
    // ignored.
    auto keepOwner = [](const fs::path& source, const fs::path& copy) {
        struct stat st {};
        if (lstat(source.c_str(), &st) == 0) (void)!lchown(copy.c_str(), st.st_uid, st.st_gid);
    };
    if (!ec) {
        keepOwner(from, to);
        // A second walk over the source gives each copied entry its source's owner, mapping the
        // entry's path relative to from onto to.
        for (auto it = fs::recursive_directory_iterator(from, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            keepOwner(it->path(), fs::path(to) / fs::relative(it->path(), from));
        }
    }
    // The source is removed only after the whole copy and the owner pass succeeded.
    if (!ec) fs::remove_all(from, ec);
    if (ec) {
        std::error_code ignored;
        // While the source still exists, the partial copy is removed so the item is not left in
        // two places; errno then carries the reason to the caller.
        if (present(from)) fs::remove_all(to, ignored);
        errno = ec.value();
        return false;
    }
    return true;
}

// Carries one system item (root's places, so plain paths): to a free place
// by renaming; into a folder already there entry by entry; beside a file
// already there under an aside name.
void carry(const std::string& from, const std::string& to, int depth, LayoutMoves& out) {
    struct stat fromStatus {};
    // A missing source is no work and leaves no record.
    if (!present(from, &fromStatus)) return;
    struct stat toStatus {};
    std::string target = to;
    if (present(to, &toStatus)) {
        if (S_ISDIR(fromStatus.st_mode) && S_ISDIR(toStatus.st_mode) && depth < kMaxDepth) {
            std::error_code ec;
            // Names are gathered first, so moving entries out does not disturb the folder walk; an
            // iteration error ends the list early.
            std::vector<std::string> names;
            for (const auto& entry : fs::directory_iterator(from, ec)) {
                names.push_back(entry.path().filename().string());
            }
            for (const std::string& name : names) carry(from + "/" + name, to + "/" + name, depth + 1, out);
            // Succeeds only when every entry left; an entry that failed keeps its folder in place.
            rmdir(from.c_str());
            return;
        }
        // A file meeting anything, a folder meeting a file, or a folder past kMaxDepth is set
        // aside under the first free ".older" name.
        target = asideName(to, [](const std::string& p) { return present(p); });
    }
    if (!makeParents(target)) {
        out.failed.push_back({from, {}});
        return;
    }
    // RENAME_NOREPLACE keeps a target that appeared since the check from being overwritten; EXDEV
    // alone triggers the copy.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0 ||
        (errno == EXDEV && copyAcross(from, target))) {
        (target == to ? out.moved : out.setAside).push_back({from, target});
        return;
    }
    out.failed.push_back({from, {}});
}

// AT_REMOVEDIR removes only an empty folder, and the name is resolved relative to the parent's
// descriptor.
bool removeEmptyFolderAt(int parent, std::string_view name) {
    return unlinkat(parent, std::string(name).c_str(), AT_REMOVEDIR) == 0;
}

void logMoves(const char* program, const LayoutMoves& moves) {
    for (const LayoutMove& m : moves.moved) {
        logMessage("%s: Moved %s to %s\n", program, m.from.c_str(), m.to.c_str());
    }
    for (const LayoutMove& m : moves.setAside) {
        logMessage("%s: Kept %s as %s: a newer file of its name is in place\n", program,
                   m.from.c_str(), m.to.c_str());
    }
    for (const LayoutMove& m : moves.failed) {
        logMessage("%s: Could not move %s to its new place; it stays where it is\n", program,
                   m.from.c_str());
    }
}

}  // namespace

// Appends each list in order, keeping the earlier entries first.
void LayoutMoves::add(const LayoutMoves& other) {
    moved.insert(moved.end(), other.moved.begin(), other.moved.end());
    setAside.insert(setAside.end(), other.setAside.begin(), other.setAside.end());
    failed.insert(failed.end(), other.failed.begin(), other.failed.end());
}

LayoutMoves moveOlderSystemFiles() {
    LayoutMoves out;
    for (const paths::Place& place : paths::kPlaces) {
        // Only places marked carried are handled; the rest are left where they are.
        if (place.carried) carry(paths::real(place.systemName), paths::real(place.path), 0, out);
    }
    // Runs after every carry, so folders emptied by it can go.
    removeOlderLayoutFolders();
    return out;
}

void removeOlderLayoutFolders() {
    for (std::string_view folder : paths::kOlderLayoutFolders) {
        rmdir(paths::real(folder).c_str());  // only when empty
    }
}

LayoutMoves moveOlderUserFiles(const Account& account) {
    LayoutMoves out;
    bool carried = false;
    for (const paths::UserPlace& place : paths::kUserPlaces) {
        // A place whose older folder is missing or refused is skipped without a record.
        auto older = UserFolder::open(account, place.systemName);
        if (!older) continue;
        std::optional<UserFolder> newer;
        for (std::string_view name : place.names) {
            auto status = older->entryStatus(name);
            // Only plain files are the system's; a link the user planted stays.
            if (!status || !S_ISREG(status->st_mode)) continue;
            const std::string from = older->path() + "/" + std::string(name);
            // The newer folder is created only once a plain file needs it, owned by the account
            // with its group and mode 0700, and opened once per place.
            if (!newer) newer = UserFolder::openOrCreate(account, place.path, account.gid, 0700);
            if (!newer) {
                out.failed.push_back({from, {}});
                continue;
            }
            std::string target(name);
            // An existing entry of that name, link or not, sends the file to an aside name tested
            // in the newer folder.
            if (newer->entryStatus(target)) {
                target = asideName(target, [&](const std::string& n) {
                    return newer->entryStatus(n).has_value();
                });
            }
            // Both ends are descriptors, so no path inside the home is resolved again.
            if (renameat2(older->fd(), std::string(name).c_str(), newer->fd(), target.c_str(),
                          RENAME_NOREPLACE) != 0) {
                out.failed.push_back({from, {}});
                continue;
            }
            carried = true;
            (target == name ? out.moved : out.setAside)
                .push_back({from, newer->path() + "/" + target});
        }
    }
    // Older user folders are tried only after something was carried, and only empty ones go.
    if (carried) {
        for (const auto& [folder, entry] : paths::kOlderUserFolders) {
            if (auto parent = UserFolder::open(account, folder)) removeEmptyFolderAt(parent->fd(), entry);
        }
    }
    return out;
}

LayoutMoves moveOlderLayout(const char* program) {
    LayoutMoves all = moveOlderSystemFiles();
    // A home shared by several accounts is handled once, under the first account read.
    std::set<std::string> homes;
    std::vector<Account> accounts;
    forEachAccount([&](const Account& account) {
        if (homes.insert(account.realHome()).second) accounts.push_back(account);
        // Returning true keeps the walk going over every account.
        return true;
    });
    for (const Account& account : accounts) {
        // Quietly skipped: homes that are missing or not the account's own.
        if (!present(account.realHome() + "/" + std::string(paths::kOlderUserLibraryDir))) continue;
        all.add(moveOlderUserFiles(account));
    }
    logMoves(program, all);
    return all;
}

void makeSystemFolders() {
    // Failures are logged and the next folder is still tried; nothing is returned.
    for (std::string_view folder : {paths::kPrefsDir, paths::kLogDir}) {
        const std::string real = paths::real(folder);
        std::error_code ec;
        fs::create_directories(real, ec);
        if (ec) logMessage("Could not make the folder %s: %s\n", real.c_str(), ec.message().c_str());
    }
}

}  // namespace brs::users
