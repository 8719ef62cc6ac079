// Log exports replace their file whole: the way the file stood before
// (missing, a plain file with its own mode, a link, a file another export
// holds) decides what is replaced, and nothing is ever left half-written.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "records/codes.h"
#include "records/logexportfile.h"
#include "temp_root.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a missing file gives an empty string.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Names are sorted so that comparisons do not depend on the order the directory lists them in.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One record with the log, denied and TCP flags. The export is fed its encoded bytes, and the
// expected text is built from this same record.
brs::packet_log_record deniedRecord() {
    brs::packet_log_record r;
    r.flags = brs::EVT_LOG | brs::EVT_DENIED | brs::EVT_TCP;
    r.src_addr = 0x0A000005;
    r.dst_port = 22;
    return r;
}

// The job writes that one encoded record as tab-separated text. Its composer formats dates as
// month/day/year and times as hours:minutes:seconds, and gets nullptr as its second argument.
BRSLogExportJob firewallJob(const std::string& path) {
    BRSLogExportJob job;
    job.path = path;
    job.format = BRSLogExportFormat::tabSeparated;
    auto bytes = brs::encodeRecord(deniedRecord());
    job.records.append(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    job.context = {std::make_shared<brs::LogLineComposer>(brs::LogDateFormats::from("%m/%d/%y", "%H:%M:%S"), nullptr),
                   nullptr};
    return job;
}

TEST(LogExportFile, TheFileIsReplacedWhole) {
    brs::test::TempRoot root;
    const std::string folder = root.path();
    const std::string file = folder + "/export.tsv";
    // The expected file is the header followed by one line for the single record.
    const std::string exported = kBRSTabSeparatedHeader + brsTabSeparatedLine(deniedRecord());
    // Each case prepares the folder before the export, then states the file's expected contents
    // and the full sorted list of names left in the folder.
    struct Case {
        const char* name;
        std::function<void()> before;
        std::string contents;  // of file afterwards (the link's target for a link)
        std::vector<std::string> files;
    } cases[] = {
        {"new file", [] {}, exported, {"export.tsv"}},
        {"existing file",
         [&] {
             // 5000 bytes is longer than the export, so a leftover tail would show if the old file
             // were only overwritten. Mode 0600 is then checked to survive the replacement.
             std::ofstream(file) << std::string(5000, 'o');
             chmod(file.c_str(), 0600);
         },
         exported, {"export.tsv"}},
        {"link to a file",
         [&] {
             std::ofstream(folder + "/target.tsv") << "old";
             // The link's target is relative, so it resolves inside the folder. Reading the path
             // afterwards sees the target's new contents, and the target keeps its own name.
             fs::create_symlink("target.tsv", file);
         },
         exported, {"export.tsv", "target.tsv"}},
    };
    for (const Case& c : cases) {
        // Empties the folder between cases, so each case starts with no files.
        for (const std::string& name : filesIn(folder)) fs::remove(folder + "/" + name);
        c.before();
        struct stat old {};
        // stat follows links, so in the link case old holds the target's mode.
        const bool existed = stat(file.c_str(), &old) == 0;
        EXPECT_EQ(brsWriteLogExport(firewallJob(file)), 0) << c.name;
        EXPECT_EQ(readBytes(file), c.contents) << c.name;
        EXPECT_EQ(filesIn(folder), c.files) << c.name;  // no temporary file left
        struct stat now {};
        ASSERT_EQ(stat(file.c_str(), &now), 0) << c.name;
        if (existed) {
            EXPECT_EQ(now.st_mode, old.st_mode) << c.name;  // the file keeps its mode
        }
    }
    // After the last case, the link case, the path is still a symbolic link: the export wrote
    // through it instead of replacing the link with a file.
    EXPECT_TRUE(fs::is_symlink(file));  // the link stays a link
}

TEST(LogExportFile, AFileAnotherExportHoldsIsNotReplaced) {
    brs::test::TempRoot root;
    const std::string file = root.path() + "/export.tsv";
    std::ofstream(file) << "being written";
    // An exclusive flock held here acts as another export writing the file. The export then
    // returns EWOULDBLOCK rather than waiting, and leaves both the contents and the folder as they
    // were.
    const int holder = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    EXPECT_EQ(brsWriteLogExport(firewallJob(file)), EWOULDBLOCK);
    EXPECT_EQ(readBytes(file), "being written");
    EXPECT_EQ(filesIn(root.path()), std::vector<std::string>{"export.tsv"});
    // Once the lock is released, the same export succeeds.
    close(holder);
    EXPECT_EQ(brsWriteLogExport(firewallJob(file)), 0);
}

}  // namespace
