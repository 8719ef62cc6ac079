// Refusals are logged, but a caller that keeps trying must not fill the
// journal (whose rate limit would then drop the messages that matter): one
// line a minute for each caller and subject. Safe from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

class HVRefusalLog {
public:
    static constexpr std::chrono::seconds kInterval{60};
    // At most this many (caller, subject) pairs are remembered; beyond it
    // the log starts over, so made-up subjects cannot grow it without end.
    static constexpr std::size_t kMaxEntries = 4096;
    // The key of a sender whose account the bus no longer knows.
    static constexpr uint32_t kUnknownSender = UINT32_MAX;

    // True when the refusal of (uid, subject) should be logged now.
    bool shouldLog(uint32_t uid, const std::string& subject);

private:
    std::mutex mutex_;
    std::map<std::pair<uint32_t, std::string>, std::chrono::steady_clock::time_point> last_;
};
