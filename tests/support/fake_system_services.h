// Stand-ins for the system services the programs ask on the system bus:
// logind (org.freedesktop.login1) and polkit's authority
// (org.freedesktop.PolicyKit1). They serve from a thread of their own on a
// connection of their own, so a test may block while a program under test
// talks to them. Programs find their session through XDG_SESSION_ID in
// their environment, or by their pid.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brs::test {

enum class PolkitAnswer { Yes, No, Cancelled };  // Cancelled: the prompt was dismissed

class FakeSystemServices {
public:
    struct Services {
        bool logind = true;
        bool polkit = true;
    };
    struct PolkitCheck {
        std::string subjectKind;  // "unix-process" or "system-bus-name"
        uint32_t uid = 0;
        std::string actionId;
        uint32_t flags = 0;
    };

    // Owns the services' names on the bus at systemBusAddress; throws
    // std::runtime_error when it cannot.
    explicit FakeSystemServices(const std::string& systemBusAddress);
    FakeSystemServices(const std::string& systemBusAddress, Services services);
    ~FakeSystemServices();
    FakeSystemServices(const FakeSystemServices&) = delete;
    FakeSystemServices& operator=(const FakeSystemServices&) = delete;

    // logind. A session with leader 0 is the answer to GetSessionByPID for
    // any pid no other session leads.
    void addSession(const std::string& id, uint32_t uid, const std::string& userName,
                    pid_t leader = 0, bool active = true);
    // Sends PropertiesChanged for the session's Active.
    void setSessionActive(const std::string& id, bool active);
    int rebootCalls() const;

    // polkit. The subject's uid comes from the bus for a bus name, else from
    // the subject's details or /proc. Unknown uids are answered No.
    void setPolkitAnswer(uint32_t uid, PolkitAnswer answer);
    void setPolkitDelay(std::chrono::milliseconds delay);
    std::vector<PolkitCheck> polkitChecks() const;

    struct State;

private:
    struct Server;
    static void stop(Server& server);

    std::shared_ptr<State> state_;
    std::unique_ptr<Server> server_;
};

}  // namespace brs::test
