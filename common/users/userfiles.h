// Safe editing inside users' home folders. The daemon and the maintenance
// tool run as root but edit files in folders their users own, where a user
// can plant a symbolic link (or a hard link) to a system file. Everything
// here works on an open folder descriptor reached from the home folder
// component by component with O_NOFOLLOW: no link in a user's folder is
// ever read, written, chowned or chmodded through. Files are replaced by a
// temporary file renamed into place inside the same folder, so a planted
// link is replaced, never written through.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "accounts.h"

namespace brs::users {

// A file descriptor closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Owner, group and permission bits a written file receives.
struct FileAttributes {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0644;
};

enum class WriteResult {
    Written,                  // content and attributes in place
    WrittenAttributesFailed,  // content in place, owner/group/mode not set
    NotWritten,               // nothing changed
};

class UserFolder {
public:
    // Opens the folder <home>/<relative> of the account (".config/briselx").
    // The home folder is opened as the account database names it and must
    // be owned by the account and not be "/" (refused with EPERM, and
    // logged, otherwise: system accounts have such homes); every
    // component below it must be a real folder: a symbolic link is refused
    // (and logged), never followed. nullopt when the folder cannot be
    // reached; errno tells why (ENOENT, ENOTDIR, ELOOP, ...).
    static std::optional<UserFolder> open(const Account& account, std::string_view relative);

    // As open, creating missing components owned by the account with the
    // given group and mode.
    static std::optional<UserFolder> openOrCreate(const Account& account, std::string_view relative,
                                                  gid_t group, mode_t mode);

    // The status of an entry of the folder, not following a link.
    std::optional<struct stat> entryStatus(std::string_view name) const;

    // The content of a regular file of the folder with one link. Links,
    // other kinds of files, multiply linked files and files above maxBytes
    // are refused (nullopt, with errno set). status, when given, receives
    // the status of the very file that was read.
    std::optional<std::string> readFile(std::string_view name, struct stat* status = nullptr,
                                        std::size_t maxBytes = kMaxFileBytes) const;

    // Replaces the entry name with a new regular file holding bytes, owned
    // and moded as attrs says (set-id bits are never given). A link or file
    // already there is replaced, not written through.
    WriteResult writeFile(std::string_view name, std::string_view bytes,
                          const FileAttributes& attrs) const;

    // Removes the entry name (a link is removed, not its target). True when
    // the entry is gone, also when there was none.
    bool removeFile(std::string_view name) const;

    // The folder's real path, for messages.
    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }

    static constexpr std::size_t kMaxFileBytes = 8u << 20;

private:
    UserFolder(UniqueFd fd, std::string path, std::string user)
        : fd_(std::move(fd)), path_(std::move(path)), user_(std::move(user)) {}
    static std::optional<UserFolder> reach(const Account& account, std::string_view relative,
                                           const FileAttributes* create);

    UniqueFd fd_;
    std::string path_;
    std::string user_;  // the owner's name, for messages
};

// True for a single path component: not empty, not "." or "..", no "/".
bool isPlainName(std::string_view name);

}  // namespace brs::users
