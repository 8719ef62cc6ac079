// The driver's application table: one node per executable path (with the
// file number it recorded and its state), each with its access entries in
// the order they were added.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/listing.h"
#include "records/records.h"

namespace brs::driver {

// The file number of an executable given by its system path; nullopt when
// it does not exist.
using FileIdLookup = std::function<std::optional<uint32_t>(const std::string& appPath)>;

class AppTable {
public:
    const std::vector<app_node>& nodes() const { return nodes_; }
    bool empty() const { return nodes_.empty(); }

    // Each returns 0 or an errno: EINVAL for an invalid rule, EEXIST for an
    // equal access entry of the same executable, ENOENT for a missing one.
    int add(const app_rule_entry& r, const FileIdLookup& fileId);
    int remove(const app_rule_entry& r);
    int replace(const app_rule_entry& next, const app_rule_entry& old, const FileIdLookup& fileId);
    void clear() { nodes_.clear(); }
    // Restores the table from a listing (persisted state); false when an
    // entry in it is invalid.
    bool restore(const app_table_listing& listing);

    // Sets each node's state from its executable: 1 when the file is gone or
    // is another file than the one recorded. True when any state changed.
    bool recheck(const FileIdLookup& fileId);

    // The first access entry of the executable that applies to the user and
    // the remote address; nullopt when the table has none.
    // remote: the peer's IPv4 address; nullopt for an IPv6 peer, which
    // only an entry for any address matches.
    std::optional<app_access_entry> decide(const std::string& appPath, uint32_t uid,
                                           std::optional<uint32_t> remote) const;

    app_table_listing listing() const { return {nodes_}; }

    static bool valid(const app_rule_entry& r);

private:
    app_node* node(const std::string& path);
    std::vector<app_node> nodes_;
};

}  // namespace brs::driver
