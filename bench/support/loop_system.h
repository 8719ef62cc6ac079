// The daemon's packet loop against the real driver and a private bus in a
// temporary root, shared by the benchmarks: the driver reads, the firewall
// log and MachMessenger's dispatch are the daemon's own code, only the
// loop around them is the benchmark's.
#pragma once

#include <QtCore/QObject>
#include <benchmark/benchmark.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "hvservice.h"
#include "log.h"
#include "log_listener.h"
#include "machmessenger.h"
#include "records/records.h"
#include "temp_root.h"
#include "worker.h"

namespace brs::bench {

// A connected alert application that shows nothing: it counts what it
// receives and answers at once.
class CountingAlerter : public QObject {
    Q_OBJECT
public:
    std::atomic<long> received{0};
    Q_INVOKABLE void processPacket_isAsk_isAppAlert(const QByteArray&, uchar, uchar) { ++received; }
    Q_INVOKABLE void processFloodAlert(const QByteArray&) {}
    Q_INVOKABLE void processScanAlert(const QByteArray&) {}
    Q_INVOKABLE void updateUsers() {}
    Q_INVOKABLE void updateAutoRespond() {}
    Q_INVOKABLE void updateIgnoreList() {}
    Q_INVOKABLE void awakeFromNibFromAPI() {}
};

class LoopSystem {
public:
    // prepare writes what the root needs before the driver starts (the
    // passwd file, the daemon's settings). queueSize: the driver's queue.
    LoopSystem(const char* programName, std::size_t queueSize,
               const std::function<void(test::TempRoot&)>& prepare = {});

    // Queues events (encoded brisel_message_entry records, back to back)
    // in the driver, as its simulated source would.
    void inject(const std::vector<uint8_t>& events);
    // Reads count events as the packet loop does (brisel_get_packet) and
    // handles each: decode, log write, dispatch.
    void runBatched(std::size_t count);
    // The same with a reader of one's own (one event per round trip, ...).
    void run(std::size_t count, const std::function<int(RecordBytes<brisel_message_entry>&)>& get);
    // One timed pass of a benchmark: the batch queued in the driver and the
    // firewall log emptied (untimed), then the loop over count events
    // (timed): runLoop, or the batched reader.
    void timedPass(benchmark::State& state, const std::vector<uint8_t>& batch, std::size_t count,
                   const std::function<void()>& runLoop = {});

    // Registers a counting alerter's call-back service and tells the
    // daemon it runs; null when the service did not register.
    std::unique_ptr<HVService> connectAlerter(CountingAlerter& alerter);
    void disconnectAlerter(HVService* service);

    test::TempRoot root;
    std::unique_ptr<test::LogListener> log;
    std::unique_ptr<test::ChildProcess> bus;
    std::unique_ptr<test::ChildProcess> driver;
    daemon::DriverAccess access;
    std::unique_ptr<daemon::EventLog> eventLog;
    std::unique_ptr<daemon::MachMessenger> messenger;
};

// count copies of entry, encoded back to back.
std::vector<uint8_t> repeatedEvents(const brisel_message_entry& entry, std::size_t count);

}  // namespace brs::bench
