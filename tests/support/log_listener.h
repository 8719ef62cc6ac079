// Listens on <root>/dev/log like the system log and keeps each message's
// text (what follows "ident[pid]: "), so tests check messages exactly.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace brs::test {

struct LogLine {
    std::string ident;
    std::string text;
};

class LogListener {
public:
    explicit LogListener(const std::string& socketPath);
    ~LogListener();
    LogListener(const LogListener&) = delete;
    LogListener& operator=(const LogListener&) = delete;

    std::vector<LogLine> lines() const;
    std::vector<std::string> texts() const;
    // Waits until a message with exactly this text arrived.
    bool waitForText(const std::string& text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until a message containing this text arrived.
    bool waitForContaining(const std::string& part,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void clear();

private:
    void run();
    int fd_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
    std::thread thread_;
};

}  // namespace brs::test
