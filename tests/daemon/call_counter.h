// The root object of a stand-in client in the daemon's tests: counts the
// calls the daemon makes on it, member by member.
#pragma once

#include <QtCore/QObject>

#include <map>
#include <mutex>
#include <string>

namespace brs::test {

class CallCounter : public QObject {
public:
    int count(const std::string& member) const {
        std::lock_guard lock(mutex_);
        auto found = received_.find(member);
        return found == received_.end() ? 0 : found->second;
    }
    int total() const {
        std::lock_guard lock(mutex_);
        int sum = 0;
        for (const auto& [member, n] : received_) sum += n;
        return sum;
    }

protected:
    void note(const std::string& member) {
        std::lock_guard lock(mutex_);
        ++received_[member];
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, int> received_;
};

}  // namespace brs::test
