// The tool's own temporary folder, where removed items are moved. It is not
// the shared /tmp, where any user could plant or race the fixed names the
// tool uses as root: it is a folder of its own, owned by the tool's user
// (root), mode 0700, refused when it is a link or anyone else owns it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <system_error>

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

    // The move of an item on another file system: a copy (links as links)
    // under name, then the source removed by remove (the whole tree when
    // empty). A failed copy is deleted again; once the source is being
    // removed the copy stays, even when that fails part way, so nothing
    // taken from the source is lost. False, with errno, on a failure.
    using TreeRemover = std::function<void(const std::string& path, std::error_code& error)>;
    bool moveAcrossFileSystems(const std::string& from, const std::string& name,
                               const TreeRemover& remove = {}) const;

private:
    TempFolder(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

    UniqueFd fd_;
    std::string path_;
};

}  // namespace brs::filehelper
