/*
 * Reaches folders inside a home folder by descriptor and reads, writes and removes files relative
 * to that descriptor. reach opens the home by its path, checks it with isOwnHome, then descends
 * one plain component at a time with O_NOFOLLOW, creating components through makeFolder when
 * asked; the UserFolder it returns owns the final descriptor through UniqueFd. readFile, writeFile
 * and removeFile accept only plain names and act through the *at calls on that descriptor.
 * writeFile writes a temporary file named by temporaryName, then renames it over the target.
 */
#include "userfiles.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#include "fileio.h"
#include "syslogger.h"

namespace brs::users {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kTempTries = 64;

// Empty parts are skipped, so "a//b/" gives "a" and "b" and a leading slash is ignored; "." and
// ".." pass through and are refused later by isPlainName.
std::vector<std::string_view> components(std::string_view relative) {
    std::vector<std::string_view> parts;
    while (!relative.empty()) {
        std::size_t slash = relative.find('/');
        std::string_view part = relative.substr(0, slash);
        if (!part.empty()) parts.push_back(part);
        if (slash == std::string_view::npos) break;
        relative.remove_prefix(slash + 1);
    }
    return parts;
}

void logRefusedLink(const std::string& path, const std::string& user) {
    logMessage("Refusing the symbolic link %s in the home folder of user %s", path.c_str(),
               user.c_str());
}

// Makes the folder name inside parent for the account; a folder that is
// there already is left as it is.
bool makeFolder(int parent, const std::string& name, const FileAttributes& attrs) {
    // Created 0700 so the folder is never wider than its owner before chown and chmod; an entry
    // already there returns true unchanged, and a non-folder or link there then fails reach's
    // openat.
    if (mkdirat(parent, name.c_str(), 0700) != 0) return errno == EEXIST;
    UniqueFd made(openat(parent, name.c_str(), kFolderFlags | O_NOFOLLOW));
    if (!made) return false;
    // The 0777 mask drops set-id and sticky bits.
    return fchown(made.get(), attrs.owner, attrs.group) == 0 &&
           fchmod(made.get(), attrs.mode & 0777) == 0;
}

std::string temporaryName(std::string_view name) {
    // Shared across threads; atomic so concurrent fallbacks get distinct values.
    static std::atomic<unsigned> counter{0};
    unsigned char random[6];
    if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        // Names only need to differ; O_EXCL keeps a clash harmless.
        unsigned long mix = static_cast<unsigned long>(std::time(nullptr)) ^
                            (static_cast<unsigned long>(getpid()) << 16) ^ counter++;
        // Each byte takes the low eight bits of mix, which then shifts right by five.
        for (auto& r : random) {
            r = static_cast<unsigned char>(mix);
            mix >>= 5;
        }
    }
    // The result is ".", the name, ".", then twelve hex digits from the six bytes.
    std::string out = ".";
    out.append(name);
    out += ".";
    char hex[3];
    for (unsigned char r : random) {
        std::snprintf(hex, sizeof hex, "%02x", r);
        out += hex;
    }
    return out;
}

// System accounts (daemon, nobody, ...) have "/" or a system folder as their
// home: nothing there is theirs, so nothing there is edited on their behalf.
// errno is EPERM when the home is refused.
bool isOwnHome(const Account& account, int folder, const std::string& path) {
    struct stat st {};
    if (fstat(folder, &st) != 0) return false;
    // A home made only of slashes, or empty, counts as the root folder.
    const bool isRoot = account.home.find_first_not_of('/') == std::string::npos;
    // The check is on the opened folder's owner, so a path swapped after opening cannot pass it.
    if (!isRoot && st.st_uid == account.uid) return true;
    logMessage("Not editing files in %s, the home folder of user %s: %s", path.c_str(),
               account.name.c_str(),
               isRoot ? "it is the root folder" : "the user does not own it");
    errno = EPERM;
    return false;
}

}  // namespace

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) close(fd_);
}

// The self-move guard keeps the descriptor from being closed and then kept.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.release();
    }
    return *this;
}

bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::optional<UserFolder> UserFolder::open(const Account& account, std::string_view relative) {
    return reach(account, relative, nullptr);
}

std::optional<UserFolder> UserFolder::openOrCreate(const Account& account,
                                                   std::string_view relative, gid_t group,
                                                   mode_t mode) {
    FileAttributes attrs{account.uid, group, mode};
    return reach(account, relative, &attrs);
}

std::optional<UserFolder> UserFolder::reach(const Account& account, std::string_view relative,
                                            const FileAttributes* create) {
    // The home folder's own path is the administrator's to choose (it may
    // be a link); only what lies inside it belongs to the user.
    std::string path = account.realHome();
    // Opened following links, since the home's own path is not the user's to choose.
    UniqueFd folder(::open(path.c_str(), kFolderFlags));
    if (!folder) return std::nullopt;
    // isOwnHome logs and sets errno itself when it refuses.
    if (!isOwnHome(account, folder.get(), path)) return std::nullopt;
    for (std::string_view part : components(relative)) {
        std::string name(part);
        if (!isPlainName(name)) {
            errno = EINVAL;
            return std::nullopt;
        }
        path += "/" + name;
        // Created before opening, so the openat below also checks that a pre-existing entry is a
        // real folder.
        if (create != nullptr && !makeFolder(folder.get(), name, *create)) return std::nullopt;
        UniqueFd next(openat(folder.get(), name.c_str(), kFolderFlags | O_NOFOLLOW));
        if (!next) {
            // Saved because fstatat may overwrite errno; openat's code stands unless the entry is
            // a link, which becomes ELOOP and is logged.
            int error = errno;
            struct stat st {};
            if (fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode)) {
                logRefusedLink(path, account.name);
                error = ELOOP;
            }
            errno = error;
            return std::nullopt;
        }
        // The move closes the previous folder's descriptor.
        folder = std::move(next);
    }
    return UserFolder(std::move(folder), std::move(path), account.name);
}

std::optional<struct stat> UserFolder::entryStatus(std::string_view name) const {
    struct stat st {};
    // A name that is not plain returns nullopt without setting errno.
    if (!isPlainName(name)) return std::nullopt;
    if (fstatat(fd_.get(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return st;
}

std::optional<std::string> UserFolder::readFile(std::string_view name, struct stat* status,
                                                std::size_t maxBytes) const {
    if (!isPlainName(name)) {
        errno = EINVAL;
        return std::nullopt;
    }
    std::string nameText(name);
    // O_NONBLOCK: a fifo planted under the name must not hang the reader.
    UniqueFd file(openat(fd_.get(), nameText.c_str(),
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        // O_NOFOLLOW fails with ELOOP on a link, which is logged.
        if (errno == ELOOP) logRefusedLink(path_ + "/" + nameText, user_);
        return std::nullopt;
    }
    struct stat st {};
    // Status of the opened file, so the checks apply to the very file read.
    if (fstat(file.get(), &st) != 0) return std::nullopt;
    // A hard link to a file elsewhere is as untrustworthy as a symbolic one.
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        static_cast<std::size_t>(st.st_size) > maxBytes) {
        // EFBIG for a single-linked regular file that is too large, EPERM for any other refusal.
        errno = S_ISREG(st.st_mode) && st.st_nlink == 1 ? EFBIG : EPERM;
        return std::nullopt;
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        ssize_t n = read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        // Checked again while reading, since the file may grow after fstat.
        if (content.size() + static_cast<std::size_t>(n) > maxBytes) {
            errno = EFBIG;
            return std::nullopt;
        }
        content.append(buffer, static_cast<std::size_t>(n));
    }
    // status is filled only when the content is returned.
    if (status != nullptr) *status = st;
    return content;
}

WriteResult UserFolder::writeFile(std::string_view name, std::string_view bytes,
                                  const FileAttributes& attrs) const {
    if (!isPlainName(name)) {
        errno = EINVAL;
        return WriteResult::NotWritten;
    }
    std::string temp;
    UniqueFd file;
    // Up to 64 names; only EEXIST retries. O_EXCL with O_NOFOLLOW never opens an existing entry,
    // and 0600 keeps the content private until attributes are set.
    for (int i = 0; i < kTempTries && !file; ++i) {
        temp = temporaryName(name);
        file = UniqueFd(openat(fd_.get(), temp.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file && errno != EEXIST) return WriteResult::NotWritten;
    }
    if (!file) return WriteResult::NotWritten;
    // Removes the temporary file while keeping the errno of the failure that led here.
    auto discard = [&] {
        int error = errno;
        unlinkat(fd_.get(), temp.c_str(), 0);
        errno = error;
        return WriteResult::NotWritten;
    };
    // fsync puts the content on disk before it replaces the old file.
    if (!writeAll(file.get(), bytes) || fsync(file.get()) != 0) return discard();
    // Attributes go on the open file, never on a path a user could swap.
    bool attributesSet = fchown(file.get(), attrs.owner, attrs.group) == 0 &&
                         fchmod(file.get(), attrs.mode & 0777) == 0;
    // Kept before close, which may change errno.
    int attributeError = errno;
    if (close(file.release()) != 0) return discard();
    // The rename replaces whatever entry holds the name, link included, in one step within the
    // folder.
    if (renameat(fd_.get(), temp.c_str(), fd_.get(), std::string(name).c_str()) != 0) {
        return discard();
    }
    // Content is already in place here, so an attribute failure is reported separately.
    if (!attributesSet) {
        errno = attributeError;
        return WriteResult::WrittenAttributesFailed;
    }
    return WriteResult::Written;
}

bool UserFolder::removeFile(std::string_view name) const {
    if (!isPlainName(name)) {
        errno = EINVAL;
        return false;
    }
    // ENOENT counts as success: the entry is gone either way.
    return unlinkat(fd_.get(), std::string(name).c_str(), 0) == 0 || errno == ENOENT;
}

}  // namespace brs::users
