// Where an application lives: bundles, native binaries, desktop entries and
// the path of an application's program. A bundle is a folder (X.app,
// X.prefPane, ...) that holds its program below Contents/MacOS; a native
// binary is an ELF file; a desktop entry (a .desktop file) stands for the
// program its Exec line starts. The alert application and the pane share
// these.
#pragma once

#include <optional>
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

// True when path (links resolved) is a package, a native binary, or a
// desktop entry whose program is one of these.
bool isApp(const std::string& path);

// path with its links resolved; for a package, the program of its bundle
// (Contents/MacOS/<bundle name without extension>, else the first
// executable there); for a desktop entry, the program its Exec line names
// (resolved the same way); the resolved path when the bundle holds none or
// the entry names no program that exists.
std::string resolvePathToBinary(const std::string& path);

// The main group of a desktop entry: its Name, Exec and Icon (the
// untranslated values). Read from a regular file named *.desktop.
struct DesktopEntry {
    std::string name;
    std::string exec;
    std::string icon;
};
bool isDesktopEntry(const std::string& path);
std::optional<DesktopEntry> readDesktopEntry(const std::string& path);

// The first word of an Exec line as written, quotes removed.
std::string desktopEntryExecWord(const std::string& exec);

// The program an Exec line starts: its first word, quotes removed. A bare
// name is looked up in the folders of PATH; empty when none holds it.
std::string desktopEntryProgram(const std::string& exec);

// True when path begins with "/" and names an existing file.
bool checkAppPathIsValid(const std::string& path);

// The path to show for an application's program: its bundle when it lies
// in one, else the path itself.
std::string shownApplicationPath(const std::string& executablePath);

// The last component of path without its extension ("Mail" for
// /Applications/Mail.app, "ftp" for /usr/bin/ftp).
std::string applicationDisplayName(const std::string& path);

// Application rules name programs by their system path, as every path of
// the system is named (relative to the root prefix). A program chosen on
// disk under the root becomes its system path; one outside the root (a
// test root, the demo) keeps its path.
std::string systemPathOfApplication(const std::string& realPath);
// Where the program of a rule is on disk: under the root when it is there,
// else at the path itself.
std::string realPathOfApplication(const std::string& systemPath);

}  // namespace brs
