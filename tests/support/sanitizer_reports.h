// Under ThreadSanitizer (the tsan preset sets TSAN_OPTIONS), the programs a
// test starts write their reports into files of the test's root: their
// standard error is often gone (a detached daemon) or read by nobody. The
// test reads them when it ends and fails on each. Without TSAN_OPTIONS this
// does nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "temp_root.h"

namespace brs::test {

class SanitizerReportFiles {
public:
    // From now on programs started by this process report into the root.
    explicit SanitizerReportFiles(const TempRoot& root);
    ~SanitizerReportFiles();
    SanitizerReportFiles(const SanitizerReportFiles&) = delete;
    SanitizerReportFiles& operator=(const SanitizerReportFiles&) = delete;

    // The reports written so far, each file's text.
    std::vector<std::string> reports() const;

private:
    std::string folder_;
    std::optional<std::string> saved_;
};

}  // namespace brs::test
