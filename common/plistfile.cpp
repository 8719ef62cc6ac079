/*
 * Reads and writes property-list files through libplist in two styles. read, parse and the
 * Dictionary getters work on libplist++ wrapper objects, while readNode, itemOfType and the
 * plist_t getters and setters work on the C library's nodes. Both readers accept only a dictionary
 * or an array as root, and each can report a missing file apart from an unreadable one. Every
 * write goes through writeText, which fills a temporary file beside the target, gives it the
 * owner, group and mode from Attributes, syncs it and renames it over the target. Dates are
 * converted between Unix seconds and the list's own count using kPlistEpoch.
 */
#include "plistfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "fileio.h"

namespace brs::plistfile {
namespace {

// Property-list dates count from 1 January 2001.
constexpr int64_t kPlistEpoch = 978307200;

// The temporary file's name: the file's own name and a random suffix,
// the name shortened where the whole would be longer than a file name may
// be, so that every file name the folder accepts can be written.
std::string temporaryPath(const std::string& realPath) {
    constexpr std::string_view kSuffix = ".XXXXXX";
    const std::size_t slash = realPath.rfind('/');
    // With NAME_MAX at 255, a 250-character name plus the 7-character suffix is 2 too long, so the
    // name's last 2 characters are cut. A name such as "a.plist" gives "a.plist.XXXXXX", and
    // mkostemp needs those six X's at the end.
    const std::size_t nameLength = realPath.size() - (slash == std::string::npos ? 0 : slash + 1);
    const std::size_t excess =
        nameLength + kSuffix.size() > NAME_MAX ? nameLength + kSuffix.size() - NAME_MAX : 0;
    return realPath.substr(0, realPath.size() - excess) + std::string(kSuffix);
}

// Writes text to a temporary file in the same folder with the attributes,
// then renames it into place.
bool writeText(const std::string& realPath, const std::string& text, const Attributes& attributes) {
    std::string tmp = temporaryPath(realPath);
    // The temporary file sits in the target's folder, so the rename stays on one file system and
    // replaces the target in one step.
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // The mode is set after the owner because changing the owner can clear the set-user-ID and
    // set-group-ID bits. The && chain stops at the first failing step, and fsync precedes the
    // rename so the target name never points at unwritten data.
    bool ok = writeAll(fd, text) && fchown(fd, attributes.uid, attributes.gid) == 0 &&
              fchmod(fd, attributes.mode) == 0 && fsync(fd) == 0;
    int saved = errno;
    close(fd);
    if (ok && rename(tmp.c_str(), realPath.c_str()) == 0) return true;
    // errno ends as the failing step's error: the write, chown, chmod or fsync error, else the
    // rename error. It is restored after unlink, which may change it.
    saved = ok ? errno : saved;
    unlink(tmp.c_str());
    errno = saved;
    return false;
}

}  // namespace

std::optional<Attributes> attributesOf(const std::string& realPath) {
    struct stat st{};
    if (stat(realPath.c_str(), &st) != 0) return std::nullopt;
    // Keeps the permission, set-ID and sticky bits and drops the file-type bits, ready for fchmod.
    // stat follows a symbolic link.
    return Attributes{st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

PList::Dictionary* Contents::dictionary() const {
    if (!root || root->GetType() != PLIST_DICT) return nullptr;
    return static_cast<PList::Dictionary*>(root.get());
}

std::unique_ptr<PList::Structure> parse(const std::string& bytes) {
    // The library takes a 32-bit length, so larger input is refused; empty input is refused too.
    if (bytes.empty() || bytes.size() > UINT32_MAX) return nullptr;
    plist_t node = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
    if (node == nullptr) return nullptr;
    plist_type type = plist_get_node_type(node);
    // A root that is neither dictionary nor array is freed here, since no wrapper takes ownership
    // of it.
    if (type != PLIST_DICT && type != PLIST_ARRAY) {
        plist_free(node);
        return nullptr;
    }
    return std::unique_ptr<PList::Structure>(
        static_cast<PList::Structure*>(PList::Node::FromPlist(node)));
}

Contents read(const std::string& realPath) {
    Contents c;
    std::ifstream in(realPath, std::ios::binary);
    if (!in) {
        // Opening can fail on a file that exists, e.g. one without read permission. exists is then
        // true with no root, just as for a file that does not parse.
        c.exists = access(realPath.c_str(), F_OK) == 0;
        return c;
    }
    c.exists = true;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    c.root = parse(bytes);
    return c;
}

NodePtr readNode(const std::string& realPath, bool* exists) {
    std::ifstream in(realPath, std::ios::binary);
    // exists is true when the file opened or at least exists; the returned pointer may still be
    // null.
    if (exists != nullptr) *exists = in.is_open() || access(realPath.c_str(), F_OK) == 0;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() || bytes.size() > UINT32_MAX) return nullptr;
    plist_t node = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &node);
    // Owned before the type check, so a root of the wrong type is freed on return.
    NodePtr owned(node);
    if (node == nullptr) return nullptr;
    plist_type type = plist_get_node_type(node);
    return type == PLIST_DICT || type == PLIST_ARRAY ? std::move(owned) : nullptr;
}

bool writeAtomically(const std::string& realPath, plist_t plist, const Attributes& attributes) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(plist, &xml, &length);
    if (xml == nullptr) return false;
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return writeText(realPath, text, attributes);
}

bool writeAtomically(const std::string& realPath, const PList::Structure& plist,
                     const Attributes& attributes) {
    return writeText(realPath, plist.ToXml(), attributes);
}


std::unique_ptr<PList::Node> newDate(int64_t unixSeconds) {
    // Sub-second precision is not kept: the microseconds are written as 0 and ignored when read
    // back.
    plist_t node = plist_new_date(static_cast<int32_t>(unixSeconds - kPlistEpoch), 0);
    return std::unique_ptr<PList::Node>(PList::Node::FromPlist(node));
}

std::optional<int64_t> unixSecondsOf(const PList::Node* node) {
    if (node == nullptr || node->GetType() != PLIST_DATE) return std::nullopt;
    int32_t sec = 0;
    int32_t usec = 0;
    plist_get_date_val(node->GetPlist(), &sec, &usec);
    return int64_t{sec} + kPlistEpoch;
}

namespace {
const PList::Node* find(const PList::Dictionary& d, const std::string& key) {
    auto it = d.Find(key);
    return it == d.End() ? nullptr : it->second;
}
}  // namespace

std::optional<int64_t> integerValue(const PList::Dictionary& d, const std::string& key) {
    const PList::Node* n = find(d, key);
    if (n == nullptr) return std::nullopt;
    if (n->GetType() == PLIST_UINT) {
        // A boolean is accepted too, as 1 or 0; any other type gives nullopt.
        return static_cast<int64_t>(static_cast<const PList::Integer*>(n)->GetValue());
    }
    if (n->GetType() == PLIST_BOOLEAN) return static_cast<const PList::Boolean*>(n)->GetValue() ? 1 : 0;
    return std::nullopt;
}

std::optional<bool> booleanValue(const PList::Dictionary& d, const std::string& key) {
    const PList::Node* n = find(d, key);
    if (n == nullptr) return std::nullopt;
    if (n->GetType() == PLIST_BOOLEAN) return static_cast<const PList::Boolean*>(n)->GetValue();
    // An integer is accepted too: 2 reads as true, 0 as false.
    if (n->GetType() == PLIST_UINT) return static_cast<const PList::Integer*>(n)->GetValue() != 0;
    return std::nullopt;
}

std::optional<std::string> stringValue(const PList::Dictionary& d, const std::string& key) {
    const PList::Node* n = find(d, key);
    if (n == nullptr || n->GetType() != PLIST_STRING) return std::nullopt;
    return static_cast<const PList::String*>(n)->GetValue();
}

namespace {


}  // namespace

plist_t itemOfType(plist_t dict, const char* key, plist_type type) {
    if (dict == nullptr || plist_get_node_type(dict) != PLIST_DICT) return nullptr;
    plist_t item = plist_dict_get_item(dict, key);
    // Null for a null or non-dictionary dict, a missing key, or an item of another type, so each
    // getter below needs only one check.
    return item != nullptr && plist_get_node_type(item) == type ? item : nullptr;
}

std::string binaryBytes(plist_t node) {
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bytes, &length);
    // A failed conversion gives an empty string, and the buffer is released with free.
    std::string out(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
    std::free(bytes);
    return out;
}

std::optional<std::string> stringOfNode(plist_t node) {
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    // A file can hold a string with a zero character in it (a binary list's
    // UTF-16 string may), on which the library's copying getter aborts the
    // program: the text is read by its length, and such a string is no text.
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    // A string node without text reads as empty. A three-byte value "a", zero, "b" is rejected as
    // a whole.
    if (text == nullptr) return std::string();
    std::string value(text, static_cast<std::size_t>(length));
    if (value.find('\0') != std::string::npos) return std::nullopt;
    return value;
}

std::optional<int64_t> integerValue(plist_t dict, const char* key) {
    uint64_t value = 0;
    if (plist_t item = itemOfType(dict, key, PLIST_UINT)) {
        plist_get_uint_val(item, &value);
        return static_cast<int64_t>(value);
    }
    if (plist_t item = itemOfType(dict, key, PLIST_BOOLEAN)) {
        uint8_t b = 0;
        plist_get_bool_val(item, &b);
        return b != 0 ? 1 : 0;
    }
    return std::nullopt;
}

std::optional<bool> booleanValue(plist_t dict, const char* key) {
    if (plist_t item = itemOfType(dict, key, PLIST_BOOLEAN)) {
        uint8_t b = 0;
        plist_get_bool_val(item, &b);
        return b != 0;
    }
    if (plist_t item = itemOfType(dict, key, PLIST_UINT)) {
        uint64_t value = 0;
        plist_get_uint_val(item, &value);
        return value != 0;
    }
    return std::nullopt;
}

std::optional<std::string> stringValue(plist_t dict, const char* key) {
    return stringOfNode(itemOfType(dict, key, PLIST_STRING));
}

std::optional<int64_t> dateValue(plist_t dict, const char* key) {
    plist_t item = itemOfType(dict, key, PLIST_DATE);
    if (item == nullptr) return std::nullopt;
    int32_t sec = 0, usec = 0;
    plist_get_date_val(item, &sec, &usec);
    return int64_t{sec} + kPlistEpoch;
}

std::vector<std::string> stringArrayValue(plist_t dict, const char* key) {
    std::vector<std::string> values;
    plist_t array = itemOfType(dict, key, PLIST_ARRAY);
    // Items that are not strings are skipped, and the rest are kept in order. A missing key or a
    // value that is not an array gives an empty vector.
    for (uint32_t i = 0; array != nullptr && i < plist_array_get_size(array); ++i)
        if (auto value = stringOfNode(plist_array_get_item(array, i))) values.push_back(std::move(*value));
    return values;
}

void setInteger(plist_t dict, const char* key, int64_t value) {
    // Each setter replaces any value already under key, and the dictionary takes over the new
    // node. The integer is stored as its unsigned bit pattern, so -1 is written as the largest
    // unsigned value and integerValue reads it back as -1.
    plist_dict_set_item(dict, key, plist_new_uint(static_cast<uint64_t>(value)));
}

void setBoolean(plist_t dict, const char* key, bool value) {
    plist_dict_set_item(dict, key, plist_new_bool(value ? 1 : 0));
}

void setString(plist_t dict, const char* key, const std::string& value) {
    plist_dict_set_item(dict, key, plist_new_string(value.c_str()));
}

void setDate(plist_t dict, const char* key, int64_t unixSeconds) {
    plist_dict_set_item(dict, key, plist_new_date(static_cast<int32_t>(unixSeconds - kPlistEpoch), 0));
}

void setStringArray(plist_t dict, const char* key, const std::vector<std::string>& values) {
    plist_t array = plist_new_array();
    // Any old array under key is replaced as a whole.
    for (const std::string& v : values) plist_array_append_item(array, plist_new_string(v.c_str()));
    plist_dict_set_item(dict, key, array);
}

void removeKey(plist_t dict, const char* key) {
    // A missing key is left alone, so removing a key twice changes nothing the second time.
    if (plist_dict_get_item(dict, key) != nullptr) plist_dict_remove_item(dict, key);
}

}  // namespace brs::plistfile
