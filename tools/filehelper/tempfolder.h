// The tool's own temporary folder, where removed items are moved. It is not
// the shared /tmp, where any user could plant or race the fixed names the
// tool uses as root: it is a folder of its own, owned by the tool's user
// (root), mode 0700, refused when it is a link or anyone else owns it.
#pragma once

#include <optional>
#include <string>

#include "foldertree.h"
#include "helperitems.h"

namespace brs::filehelper {

class BRSErrorHandler;

class TempFolder {
public:
    // Opens the folder, making it (and its parents) when missing. nullopt,
    // logged, when it cannot be made or cannot be trusted.
    static std::optional<TempFolder> open();

    int fd() const { return fd_.get(); }
    const std::string& path() const { return path_; }

    // Moves the item into the folder under its temporary name, replacing
    // whatever an earlier run left there. A missing item is not an error.
    // Failures go to the handler and the item's message is logged.
    void moveItem(const HelperItem& item, const BRSErrorHandler& handler) const;

private:
    TempFolder(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
    bool moveAcrossFileSystems(const std::string& from, const std::string& name) const;

    UniqueFd fd_;
    std::string path_;
};

}  // namespace brs::filehelper
