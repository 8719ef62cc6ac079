// Property-list files: read (XML or binary), written as XML through a
// temporary file renamed into place, so a crash never leaves a truncated
// file, with the owner, group and mode the caller gives.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <plist/plist++.h>

namespace brs::plistfile {

struct Attributes {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0644;
};

// The owner, group and permission bits of a file (following links), or
// nullopt when it does not exist.
std::optional<Attributes> attributesOf(const std::string& realPath);

struct Contents {
    bool exists = false;
    // The whole property list; null when the file is missing or unreadable.
    std::unique_ptr<PList::Structure> root;
    // The root as a dictionary, or null when it is not one.
    PList::Dictionary* dictionary() const;
};

Contents read(const std::string& realPath);

// Parses text or bytes as a property list (XML or binary); null when it is not one.
std::unique_ptr<PList::Structure> parse(const std::string& bytes);

// Writes the property list as XML to a temporary file in the same folder,
// sets owner, group and mode on it, and renames it over realPath. False
// (with errno set) when any step fails; the old file is then unchanged.
bool writeAtomically(const std::string& realPath, const PList::Structure& plist,
                     const Attributes& attributes);

// The same through libplist's C interface, for property lists that hold
// arrays: libplist++ 2.2 loses (and leaks) the items of arrays it wraps.
struct NodeDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using NodePtr = std::unique_ptr<void, NodeDeleter>;
// The file's root node when it is a dictionary or an array; null when the
// file is missing, unreadable or holds neither (exists tells which).
NodePtr readNode(const std::string& realPath, bool* exists = nullptr);
bool writeAtomically(const std::string& realPath, plist_t plist, const Attributes& attributes);

// The item under key when dict is a dictionary and the item has the type;
// null otherwise.
plist_t itemOfType(plist_t dict, const char* key, plist_type type);

// The node as a binary property list; empty when it cannot be written.
std::string binaryBytes(plist_t node);

// The text of a string node; nullopt for a missing node, another type or a
// string with a zero character in it.
std::optional<std::string> stringOfNode(plist_t node);

// Values of a dictionary node, nullopt when the key is missing or holds
// another type (an integer reads as a boolean and the other way round).
std::optional<int64_t> integerValue(plist_t dict, const char* key);
std::optional<bool> booleanValue(plist_t dict, const char* key);
std::optional<std::string> stringValue(plist_t dict, const char* key);
std::optional<int64_t> dateValue(plist_t dict, const char* key);  // seconds since 1970
// The strings of an array value, in order; items of other types are
// skipped; empty when the key is missing or not an array.
std::vector<std::string> stringArrayValue(plist_t dict, const char* key);

void setInteger(plist_t dict, const char* key, int64_t value);
void setBoolean(plist_t dict, const char* key, bool value);
void setString(plist_t dict, const char* key, const std::string& value);
void setDate(plist_t dict, const char* key, int64_t unixSeconds);
void setStringArray(plist_t dict, const char* key, const std::vector<std::string>& values);
void removeKey(plist_t dict, const char* key);

// Dates: seconds since 1970 to and from a property-list date node.
std::unique_ptr<PList::Node> newDate(int64_t unixSeconds);
std::optional<int64_t> unixSecondsOf(const PList::Node* node);

// Typed reads of dictionary values; nullopt when absent or of another type.
std::optional<int64_t> integerValue(const PList::Dictionary& d, const std::string& key);
std::optional<bool> booleanValue(const PList::Dictionary& d, const std::string& key);
std::optional<std::string> stringValue(const PList::Dictionary& d, const std::string& key);

}  // namespace brs::plistfile
