/*
 * Creates a unique folder under /tmp, makes it the process's root through paths::setRoot, and maps
 * system paths into it. Every file helper goes through real, so "/etc/passwd" lands at
 * <root>/etc/passwd. The destructor clears the root first, then removes the folder.
 */
#include "temp_root.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "paths.h"

namespace brs::test {

TempRoot::TempRoot() {
    std::string tmpl = "/tmp/brs-test.XXXXXX";
    // mkdtemp replaces the XXXXXX in place and creates the folder, so tmpl then holds its path.
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
    paths::setRoot(path_);
}

TempRoot::~TempRoot() {
    paths::setRoot("");
    std::error_code ec;
    // Removal errors are ignored.
    std::filesystem::remove_all(path_, ec);
}

std::string TempRoot::real(std::string_view systemPath) const {
    std::string p(systemPath);
    // A relative path gets a leading slash, so "etc/group" becomes "<root>/etc/group" and an empty
    // path becomes "<root>/".
    if (p.empty() || p.front() != '/') p.insert(p.begin(), '/');
    return path_ + p;
}

void TempRoot::makeParents(std::string_view systemPath) const {
    std::filesystem::create_directories(std::filesystem::path(real(systemPath)).parent_path());
}

void TempRoot::writeFile(std::string_view systemPath, std::string_view contents) const {
    makeParents(systemPath);
    // Replaces any existing contents.
    std::ofstream out(real(systemPath), std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string TempRoot::readFile(std::string_view systemPath) const {
    std::ifstream in(real(systemPath), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string buildDir() {
    // CTest names the build folder; a test or benchmark run by hand uses the
    // one it was built in.
    const char* dir = std::getenv("BRS_BUILD_DIR");
    return dir ? dir : BRS_DEFAULT_BUILD_DIR;
}

}  // namespace brs::test
