// Files an older installation left at the places of its layout (the names
// in paths::kPlaces and paths::kUserPlaces) are carried to their places in
// the Linux layout: the daemon's settings and location files, the logs and
// their archives, the driver's tables, what the maintenance tool set aside,
// and in every home folder the system's own preference files (with the
// alert application's ignore list), login items and the application cache.
// Nothing is lost: where the new place already holds something of the same
// name, the older file is set aside beside it under a name ending in
// ".older". Once carried, nothing is left at the older place, so a second
// run finds nothing to do. The daemon runs this at its start, the
// maintenance tool in its removal of an older version.
#pragma once

#include <string>
#include <vector>

#include "accounts.h"

namespace brs::users {

// One file or folder carried (real paths; `to` is empty when it could not
// be moved and stays where it was).
struct LayoutMove {
    std::string from;
    std::string to;
};

struct LayoutMoves {
    std::vector<LayoutMove> moved;     // at their new places
    std::vector<LayoutMove> setAside;  // older files kept beside a newer one
    std::vector<LayoutMove> failed;    // left at the older place

    void add(const LayoutMoves& other);
};

// The carried places of the system; the folders the older layout made only
// for them are removed when left empty. Runs as root.
LayoutMoves moveOlderSystemFiles();

// Removes the folders the older layout made only for the system's places,
// those left empty.
void removeOlderLayoutFolders();

// The system's own files of one account's home folder, moved inside it
// without following any link the user may have planted.
LayoutMoves moveOlderUserFiles(const Account& account);

// Both, for every home folder of the account database (once per home).
// Every file moved, set aside or left is logged with the given program
// name ("BRSDaemon", "brsfilehelper").
LayoutMoves moveOlderLayout(const char* program);

// The folders of the system's state and logs, made (root, 0755) when
// missing, so the daemon and the driver can write there.
void makeSystemFolders();

}  // namespace brs::users
