// A system file (the start-up script, the syslog configuration, a menu
// entry): read as a whole and replaced as a whole through a temporary file
// renamed into place, keeping its owner, group and mode, and written only
// when its content changes. A file reached through a link is edited at its
// target, so the link stays.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace brs::filehelper {

struct SystemFile {
    std::string realPath;  // the file itself, links resolved
    std::string text;
    struct stat status {};
};

// nullopt (errno set) when the file is missing, not a regular file or
// cannot be read.
std::optional<SystemFile> readSystemFile(const std::string& realPath);

// Replaces the file's content with text; nothing is written when text is
// what the file holds. False (errno set, the file unchanged) on failure.
bool replaceSystemFile(const SystemFile& file, const std::string& text);

// Writes a new file (or replaces one) owned by the process's user, with
// mode, through a temporary file; unchanged content is not written again.
bool writeSystemFile(const std::string& realPath, const std::string& text, mode_t mode);

}  // namespace brs::filehelper
