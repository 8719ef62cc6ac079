/*
 * Keeps nodes_ as a vector searched linearly by path. add creates a node for the first rule of a
 * path, recording the executable's file number at that moment. remove erases a node together with
 * its last entry, so the table never holds an empty node, and restore refuses one as well. decide
 * and recheck only read the nodes, in their order; recheck compares each recorded file number with
 * the current one.
 */
#include "app_table.h"

#include <algorithm>
#include <cerrno>

#include "records/codes.h"
#include "rule_table.h"

namespace brs::driver {
namespace {

// The fields that tell entries of one node apart; the path only selects the node. Duplicates are
// found by comparing these.
app_access_entry accessOf(const app_rule_entry& r) {
    return {r.flags, r.uid, r.addr, r.mask};
}

// An IPv6 peer (no remote) matches only an entry for any address: the
// entries hold IPv4 addresses.
bool matches(const app_access_entry& e, uint32_t uid, std::optional<uint32_t> remote) {
    // An entry either names one uid or carries APP_ALL_USERS, which valid ties to uid -1.
    bool user = (e.flags & APP_ALL_USERS) || static_cast<uint32_t>(e.uid) == uid;
    uint32_t mask = prefixMask(e.mask);
    // A mask of 0 stands for any address here, the only kind of entry an IPv6 peer can match.
    if (!remote) return user && mask == 0;
    return user && (*remote & mask) == (e.addr & mask);
}

}  // namespace

bool AppTable::valid(const app_rule_entry& r) {
    std::string path = r.app_path.str();
    // Exactly one action bit must be set: both bits, or neither, is invalid.
    int action = r.flags & (APP_ALLOW | APP_DENY);
    bool allUsers = (r.flags & APP_ALL_USERS) != 0;
    // The all-users flag and uid -1 must come together, and the mask may not exceed 32.
    return !path.empty() && path[0] == '/' && (action == APP_ALLOW || action == APP_DENY) &&
           allUsers == (r.uid == -1) && r.mask <= 32;
}

app_node* AppTable::node(const std::string& path) {
    auto it = std::find_if(nodes_.begin(), nodes_.end(),
                           [&](const app_node& n) { return n.app_path.str() == path; });
    // The pointer goes into nodes_, so a later push_back or erase invalidates it.
    return it == nodes_.end() ? nullptr : &*it;
}

int AppTable::add(const app_rule_entry& r, const FileIdLookup& fileId) {
    if (!valid(r)) return EINVAL;
    std::string path = r.app_path.str();
    app_node* n = node(path);
    if (n == nullptr) {
        app_node fresh;
        fresh.app_path = r.app_path;
        // An executable that does not exist now is recorded as file number 0; recheck then marks
        // it changed.
        fresh.file_id = static_cast<int32_t>(fileId(path).value_or(0));
        nodes_.push_back(fresh);
        n = &nodes_.back();
    }
    auto entry = accessOf(r);
    // Duplicates are refused only within the same executable; the same entry may exist under
    // another path.
    if (std::find(n->access.begin(), n->access.end(), entry) != n->access.end()) return EEXIST;
    n->access.push_back(entry);
    return 0;
}

int AppTable::remove(const app_rule_entry& r) {
    app_node* n = node(r.app_path.str());
    if (n == nullptr) return ENOENT;
    auto it = std::find(n->access.begin(), n->access.end(), accessOf(r));
    if (it == n->access.end()) return ENOENT;
    n->access.erase(it);
    if (n->access.empty()) {
        // The node's index is taken from its pointer; the remaining nodes keep their order.
        nodes_.erase(nodes_.begin() + (n - nodes_.data()));
    }
    return 0;
}

int AppTable::replace(const app_rule_entry& next, const app_rule_entry& old,
                      const FileIdLookup& fileId) {
    if (!valid(next)) return EINVAL;
    app_node* n = node(old.app_path.str());
    if (n == nullptr) return ENOENT;
    auto it = std::find(n->access.begin(), n->access.end(), accessOf(old));
    if (it == n->access.end()) return ENOENT;
    // Same executable: the entry is overwritten in place, so its position, which decide's
    // first-match order depends on, is kept.
    if (next.app_path == old.app_path) {
        auto entry = accessOf(next);
        // Replacing an entry with an equal one is allowed and returns 0.
        if (!(entry == *it) && std::find(n->access.begin(), n->access.end(), entry) != n->access.end()) {
            return EEXIST;
        }
        *it = entry;  // keeps its place
        return 0;
    }
    // Another executable: refuse a duplicate there before touching anything.
    if (app_node* other = node(next.app_path.str())) {
        if (std::find(other->access.begin(), other->access.end(), accessOf(next)) !=
            other->access.end()) {
            return EEXIST;
        }
    }
    // Neither call can fail here: old was found above, next is valid, and a duplicate was refused.
    // remove may erase the old node, and add may append a new one at the end.
    remove(old);
    return add(next, fileId);
}

bool AppTable::restore(const app_table_listing& listing) {
    for (const auto& n : listing.nodes) {
        // An empty node is refused, since the table never holds one.
        if (n.access.empty()) return false;
        for (const auto& e : n.access) {
            // Each entry is rebuilt as a rule so valid can check it.
            app_rule_entry r;
            r.app_path = n.app_path;
            r.flags = e.flags;
            r.uid = e.uid;
            r.addr = e.addr;
            r.mask = e.mask;
            if (!valid(r)) return false;
        }
    }
    // The table is replaced only after every entry has passed, so a refused listing leaves it
    // untouched.
    nodes_ = listing.nodes;
    return true;
}

bool AppTable::recheck(const FileIdLookup& fileId) {
    bool changed = false;
    for (auto& n : nodes_) {
        auto current = fileId(n.app_path.str());
        // A recorded 0 with the file still missing gives state 1, and so does a file whose number
        // differs; a matching number gives 0.
        int32_t state = (!current || static_cast<int32_t>(*current) != n.file_id) ? 1 : 0;
        if (state != n.state) {
            n.state = state;
            changed = true;
        }
    }
    return changed;
}

std::optional<app_access_entry> AppTable::decide(const std::string& appPath, uint32_t uid,
                                                 std::optional<uint32_t> remote) const {
    for (const auto& n : nodes_) {
        if (n.app_path.str() != appPath) continue;
        for (const auto& e : n.access) {
            if (matches(e, uid, remote)) return e;
        }
        // Only the first node with the path is searched; add keeps one node per path.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace brs::driver
