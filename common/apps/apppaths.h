// Where an application lives: bundles, native binaries and the path of an
// application's program. A bundle is a folder (X.app, X.prefPane, ...) that
// holds its program below Contents/MacOS; a native binary is an ELF file.
// The alert application and the pane share these.
#pragma once

#include <string>

namespace brs {

// True when path (links resolved first when resolveLinks) is a folder with
// an executable regular file below Contents/MacOS.
bool isPackage(const std::string& path, bool resolveLinks);

// True when the executable path names the program inside a bundle: more
// than 3 components below the root, the second-to-last is MacOS, and the
// path of the components before the last three (/Applications/Mail.app for
// /Applications/Mail.app/Contents/MacOS/Mail) is a package. That bundle
// path is stored in bundlePath when given.
bool isBundle(const std::string& executablePath, std::string* bundlePath);

// True when the file begins with the ELF magic (0x7F 'E' 'L' 'F').
bool isELFBinary(const std::string& path);

// True when path (links resolved) is a package or a native binary.
bool isApp(const std::string& path);

// path with its links resolved; for a package, the program of its bundle
// (Contents/MacOS/<bundle name without extension>, else the first
// executable there); the resolved path when the bundle holds none.
std::string resolvePathToBinary(const std::string& path);

// True when path begins with "/" and names an existing file.
bool checkAppPathIsValid(const std::string& path);

// The path to show for an application's program: its bundle when it lies
// in one, else the path itself.
std::string shownApplicationPath(const std::string& executablePath);

// The last component of path without its extension ("Mail" for
// /Applications/Mail.app, "ftp" for /usr/bin/ftp).
std::string applicationDisplayName(const std::string& path);

}  // namespace brs
