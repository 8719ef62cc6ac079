#include "hvrefusallog.h"

bool HVRefusalLog::shouldLog(uint32_t uid, const std::string& subject) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (last_.size() >= kMaxEntries && last_.find({uid, subject}) == last_.end()) {
        // Forget the pairs whose minute has passed; only when all are
        // recent does the log start over.
        std::erase_if(last_, [&](const auto& entry) { return now - entry.second >= kInterval; });
        if (last_.size() >= kMaxEntries) last_.clear();
    }
    auto [entry, added] = last_.try_emplace({uid, subject}, now);
    if (added) return true;
    if (now - entry->second < kInterval) return false;
    entry->second = now;
    return true;
}
