/*
 * Reads a whole regular file of at most 16 MiB into a SystemFile after resolving links with
 * realpath. Changes are written back by creating a hidden temporary file in the same folder,
 * filling and syncing it, setting the wanted owner, group and mode, then renaming it over the
 * target. Because the rename stays within one folder, readers see either the old or the new
 * content. replaceSystemFile and writeSystemFile both skip the write when the text is unchanged.
 */
#include "systemfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "fileio.h"
#include "foldertree.h"

namespace brs::filehelper {
namespace {

constexpr std::size_t kMaxSystemFile = 16u << 20;

bool writeReplacement(const std::string& realPath, const std::string& text, uid_t owner,
                      gid_t group, mode_t mode) {
    PathParts parts = splitPath(realPath);
    // For "/etc/rc" this is "/etc/.rc.XXXXXX", which mkostemp fills with a unique suffix and
    // creates exclusively.
    std::string temp = parts.folder + "/." + parts.name + ".XXXXXX";
    UniqueFd file(mkostemp(temp.data(), O_CLOEXEC));
    if (!file) return false;
    auto discard = [&] {
        // errno is saved around the unlink so the caller sees the error of the failed step, not of
        // the cleanup.
        int error = errno;
        unlink(temp.c_str());
        errno = error;
        return false;
    };
    if (!writeAll(file.get(), text) || fsync(file.get()) != 0) return discard();
    // Masking with 07777 strips the file-type bits of st_mode, keeping the permissions plus the
    // setuid, setgid and sticky bits.
    if (fchown(file.get(), owner, group) != 0 || fchmod(file.get(), mode & 07777) != 0) {
        return discard();
    }
    // close can report a deferred write error, so it is checked before the rename makes the file
    // visible; release keeps UniqueFd from closing the descriptor a second time.
    if (close(file.release()) != 0) return discard();
    if (rename(temp.c_str(), realPath.c_str()) != 0) return discard();
    return true;
}

}  // namespace

std::optional<SystemFile> readSystemFile(const std::string& realPath) {
    char resolved[PATH_MAX];
    if (realpath(realPath.c_str(), resolved) == nullptr) return std::nullopt;
    UniqueFd file(open(resolved, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) return std::nullopt;
    SystemFile out;
    out.realPath = resolved;
    if (fstat(file.get(), &out.status) != 0) return std::nullopt;
    if (!S_ISREG(out.status.st_mode) || std::size_t(out.status.st_size) > kMaxSystemFile) {
        // EFBIG marks an oversized regular file and EINVAL anything that is not a regular file, so
        // callers can tell the two apart.
        errno = S_ISREG(out.status.st_mode) ? EFBIG : EINVAL;
        return std::nullopt;
    }
    char buffer[8192];
    for (;;) {
        ssize_t n = read(file.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than treated as failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        out.text.append(buffer, std::size_t(n));
    }
    return out;
}

bool replaceSystemFile(const SystemFile& file, const std::string& text) {
    if (text == file.text) return true;
    return writeReplacement(file.realPath, text, file.status.st_uid, file.status.st_gid,
                            file.status.st_mode);
}

bool writeSystemFile(const std::string& realPath, const std::string& text, mode_t mode) {
    // A missing or unreadable file just means there is nothing to compare, so the new file is
    // written. When the content already matches, owner and mode are left as they are.
    if (auto old = readSystemFile(realPath); old && old->text == text) return true;
    return writeReplacement(realPath, text, geteuid(), getegid(), mode);
}

}  // namespace brs::filehelper
