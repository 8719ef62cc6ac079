/*
 * Starts the pieces the packet loop benchmarks need inside a temporary root and drives events
 * through them. The constructor builds, in a fixed order, the root's folders, a log listener, a
 * private dbus-daemon and the driver process, then opens the daemon's driver access, event log and
 * MachMessenger. inject queues encoded records in the driver through tool requests, run reads them
 * back through a caller's reader and passes each to daemon::handleEvent, and timedPass wraps both
 * in one benchmark pass with only the reading timed. connectAlerter and disconnectAlerter add and
 * withdraw a counting alerter's service on the messenger's server.
 */
#include "loop_system.h"

#include <QtCore/QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "brsalerterprotocol_adaptor.h"
#include "driver/driver_client.h"
#include "driver/driver_protocol.h"
#include "packetloop.h"
#include "paths.h"
#include "private_buses.h"

namespace brs::bench {

namespace fs = std::filesystem;

LoopSystem::LoopSystem(const char* programName, std::size_t queueSize,
                       const std::function<void(test::TempRoot&)>& prepare) {
    // Static, so one QCoreApplication serves every LoopSystem in the process and its argv outlives
    // it; later calls keep the first program name.
    static int argc = 1;
    static std::string name = programName;
    static char* argv[] = {name.data(), nullptr};
    static QCoreApplication application(argc, argv);
    for (std::string_view dir : {std::string_view("/dev"), paths::kLogDir, std::string_view("/var/run/dbus"),
                                 std::string_view("/etc")})
        fs::create_directories(root.real(dir));
    // Runs after the folders exist and before the bus and driver start, so both see what it
    // writes.
    if (prepare) prepare(root);
    // Listening starts before the driver does, so the driver's startup line is caught below.
    log = std::make_unique<test::LogListener>(root.real(paths::kLogSocket));
    const std::string socket = root.real(paths::kSystemBusSocket);
    bus = std::make_unique<test::ChildProcess>(
        "/usr/bin/dbus-daemon",
        std::vector<std::string>{"--config-file=" + test::dbusConfigDir() + "/private-system-bus.conf",
                                 "--nofork", "--address=unix:path=" + socket});
    if (!test::waitFor([&] { return fs::exists(socket); })) throw std::runtime_error("no bus");
    // Overwritten so the daemon's code in this process reaches the private bus.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
    driver = std::make_unique<test::ChildProcess>(
        test::buildDir() + "/driver/BRSDriver",
        std::vector<std::string>{"--root", root.path(), "--queue-size", std::to_string(queueSize)});
    if (!log->waitForContaining("BRSDriver: Serving")) throw std::runtime_error("no driver");
    daemon::openDriverDevices(access);
    daemon::readSystemCallNumbers(access);
    // A log failure throws out of the benchmark; a messenger failure aborts the process.
    eventLog = std::make_unique<daemon::EventLog>([] { throw std::runtime_error("log"); });
    eventLog->openLogs();
    messenger = std::make_unique<daemon::MachMessenger>(access, *eventLog, [] { std::abort(); });
}

void LoopSystem::inject(const std::vector<uint8_t>& events) {
    // The largest whole number of records within one request: a 1,000-byte limit and 48-byte
    // records give 20 * 48 = 960 bytes, so no record is split between requests.
    const std::size_t chunk =
        (driver::kMaxRequestPayload / brisel_message_entry::kSize) * brisel_message_entry::kSize;
    std::vector<uint8_t> reply;
    for (std::size_t at = 0; at < events.size(); at += chunk) {
        const std::size_t n = std::min(chunk, events.size() - at);
        if (brisel_tool_request(driver::kToolInject, {events.data() + at, n}, reply) != 0) {
            throw std::runtime_error("inject failed");
        }
    }
}

void LoopSystem::run(std::size_t count,
                     const std::function<int(RecordBytes<brisel_message_entry>&)>& get) {
    RecordBytes<brisel_message_entry> buffer{};
    for (std::size_t i = 0; i < count; ++i) {
        // Each read starts from zeros, not from the previous record's bytes.
        buffer.fill(0);
        if (get(buffer) != 0) throw std::runtime_error("read");
        auto entry = decodeRecord<brisel_message_entry>(buffer);
        daemon::handleEvent(*entry, *eventLog, *messenger);
    }
}

void LoopSystem::runBatched(std::size_t count) {
    const int number = access.getPacketNumber;
    run(count, [number](RecordBytes<brisel_message_entry>& b) { return brisel_get_packet(number, b); });
}

void LoopSystem::timedPass(benchmark::State& state, const std::vector<uint8_t>& batch,
                           std::size_t count, const std::function<void()>& runLoop) {
    // Queuing and emptying the log are untimed; the truncation keeps the firewall log from growing
    // across passes.
    state.PauseTiming();
    inject(batch);
    eventLog->truncateFirewallLog();
    state.ResumeTiming();
    if (runLoop) runLoop();
    else runBatched(count);
}

std::unique_ptr<HVService> LoopSystem::connectAlerter(CountingAlerter& alerter) {
    auto service = HVService::registerService(
        messenger->pnServer(), QStringLiteral("BRSAlerterServerForDaemon"),
        BRSAlerterProtocolAdaptor::staticMetaObject, &alerter, messenger->authorizer(),
        HVRetryPolicy::single());
    if (service) messenger->alerterIsRunningNotification();
    return service;
}

void LoopSystem::disconnectAlerter(HVService* service) {
    // The daemon hears of the closing before its connection is released; a null service only skips
    // the invalidation.
    messenger->alerterIsClosingNotification();
    messenger->daemonToAlertConnection().release();
    if (service) service->invalidate();
}

std::vector<uint8_t> repeatedEvents(const brisel_message_entry& entry, std::size_t count) {
    const auto bytes = encodeRecord(entry);
    std::vector<uint8_t> events;
    // Reserved at the exact size; count 0 gives an empty vector.
    events.reserve(bytes.size() * count);
    for (std::size_t i = 0; i < count; ++i) events.insert(events.end(), bytes.begin(), bytes.end());
    return events;
}

}  // namespace brs::bench
