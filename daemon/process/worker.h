// The daemon's worker: opens the driver, reads the key and the system call
// numbers, opens the event logs, creates the service object and runs the
// packet loop on its main thread.
#pragma once

#include <cstdint>

namespace brs::daemon {

// What the worker holds for the life of the process.
struct DriverAccess {
    int controlFd = -1;
    int keyFd = -1;
    uint32_t key = 0;
    int statNumber = 0;
    int setPolicyNumber = 0;
    int getPolicyNumber = 0;
    int getPacketNumber = 0;
};

// Steps of the start-up that tests run on their own. Each logs its message
// and ends the process with status -1 on failure.
void openDriverDevices(DriverAccess& access);
void readSystemCallNumbers(DriverAccess& access);

// 1 when the flood watcher is to use its vector variant: only before 10.3,
// and only when the processor has a 128-bit vector unit.
bool decideVectorFlag();
// The flag the worker decided at start.
bool vectorFlag();

// The whole worker; never returns.
[[noreturn]] void runWorker();

}  // namespace brs::daemon
