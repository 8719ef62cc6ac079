/*
 * Bridges UserFolder and libplist: readUserDictionary reads through readFile, parses with
 * plist_from_memory and keeps the root only when it is a dictionary; writeUserPlist serialises a
 * node to XML and passes the text to writeFile.
 */
#include "userplist.h"

#include <cerrno>
#include <cstdint>
#include <string>

namespace brs::users {

plistfile::NodePtr readUserDictionary(const UserFolder& folder, std::string_view name,
                                      struct stat* status) {
    auto bytes = folder.readFile(name, status);
    if (!bytes) return nullptr;
    plist_t root = nullptr;
    // Empty files and sizes beyond uint32 are not parsed, leaving root null and errno EINVAL.
    if (!bytes->empty() && bytes->size() <= UINT32_MAX) {
        plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
    }
    // Owned before the type check, so a root that is not a dictionary is freed on return.
    plistfile::NodePtr owned(root);
    if (root == nullptr || plist_get_node_type(root) != PLIST_DICT) {
        errno = EINVAL;
        return nullptr;
    }
    return owned;
}

WriteResult writeUserPlist(const UserFolder& folder, std::string_view name, plist_t plist,
                           const FileAttributes& attrs) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(plist, &xml, &length);
    if (xml == nullptr) return WriteResult::NotWritten;
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return folder.writeFile(name, text, attrs);
}

}  // namespace brs::users
