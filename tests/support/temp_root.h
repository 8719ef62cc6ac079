// A fresh root prefix under /tmp for one test; removed with everything in it
// when the object goes. Sets the process's root to it while it lives.
#pragma once

#include <string>
#include <string_view>

namespace brs::test {

class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::string& path() const { return path_; }
    // The real path of a system path inside this root.
    std::string real(std::string_view systemPath) const;
    // Creates the parent folders of a system path inside the root.
    void makeParents(std::string_view systemPath) const;
    void writeFile(std::string_view systemPath, std::string_view contents) const;
    std::string readFile(std::string_view systemPath) const;

private:
    std::string path_;
};

// The build tree (BRS_BUILD_DIR, set by CTest), for finding programs.
std::string buildDir();

}  // namespace brs::test
