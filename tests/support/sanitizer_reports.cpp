/*
 * Sends the ThreadSanitizer reports of child programs into the test root by adding log_path to
 * TSAN_OPTIONS, and reads them back. saved_ holds the original value and also records that the
 * redirect happened.
 */
#include "sanitizer_reports.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace brs::test {
namespace {
constexpr const char* kOptions = "TSAN_OPTIONS";
constexpr const char* kReportPrefix = "sanitizer-report";
}  // namespace

SanitizerReportFiles::SanitizerReportFiles(const TempRoot& root) : folder_(root.path()) {
    const char* options = std::getenv(kOptions);
    if (options == nullptr) return;
    saved_ = options;
    // For example, "halt_on_error=1" becomes "halt_on_error=1 log_path=<root>/sanitizer-report";
    // the sanitizer adds each process's pid to the file name.
    const std::string withFiles = *saved_ + " log_path=" + folder_ + "/" + kReportPrefix;
    setenv(kOptions, withFiles.c_str(), 1);
}

SanitizerReportFiles::~SanitizerReportFiles() {
    // Restored only when the constructor changed it.
    if (saved_) setenv(kOptions, saved_->c_str(), 1);
}

std::vector<std::string> SanitizerReportFiles::reports() const {
    std::vector<std::string> texts;
    if (!saved_) return texts;
    std::error_code error;
    // With the error_code, a missing folder gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        if (!entry.path().filename().string().starts_with(kReportPrefix)) continue;
        std::ifstream in(entry.path());
        texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return texts;
}

}  // namespace brs::test
