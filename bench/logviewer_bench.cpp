// The log viewer with a firewall log of 1,000,000 records: the time until
// the table holds every row and shows the last one, and the memory that
// costs beyond an empty viewer; then the viewer's exports of those rows
// beside the daemon's archive of the same records.
//   build/default/bench/logviewer_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "brslogmodel.h"
#include "brslogreader.h"
#include "logexport.h"
#include "offscreen_app.h"
#include "paths.h"
#include "records/codes.h"
#include "records/logexportfile.h"

namespace {

constexpr std::time_t kNow = 1079388721;
constexpr int64_t kRecords = 1000000;

QApplication& app() { return brs::test::offscreenApp("logviewer_bench"); }

// Builds the same record pattern in memory: allowed TCP and denied UDP alternating, the source
// port cycling from 1024, and the date moving one second per 1000 records.
QByteArray firewallRecords(int64_t n) {
    QByteArray out;
    // Reserves 40 bytes per record up front so appending rarely reallocates; larger encodings
    // still fit because the array grows.
    out.reserve(static_cast<qsizetype>(n * 40));
    brs::packet_log_record r;
    r.interface_name.set("en");
    for (int64_t i = 0; i < n; ++i) {
        r.flags = brs::EVT_LOG |
                  ((i & 1) ? brs::EVT_ALLOWED | brs::EVT_TCP : brs::EVT_DENIED | brs::EVT_UDP);
        r.src_addr = 0x0A000000u | static_cast<uint32_t>(i & 0xFFFF);
        r.src_port = static_cast<uint16_t>(1024 + (i % 50000));
        r.dst_addr = 0x0A000001u;
        r.dst_port = 80;
        r.date = static_cast<int32_t>(kNow + i / 1000);
        auto bytes = brs::encodeRecord(r);
        out.append(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qsizetype>(bytes.size()));
    }
    return out;
}

// Makes a temporary folder, points the paths root at it and creates the log and prefs folders; the
// destructor removes the folder and resets the root.
struct Folder {
    Folder() {
        char name[] = "/tmp/brs-viewer-bench.XXXXXX";
        path = mkdtemp(name);
        brs::paths::setRoot(path);
        std::filesystem::create_directories(brs::paths::real(brs::paths::kLogDir));
        std::filesystem::create_directories(brs::paths::real(brs::paths::kPrefsDir));
    }
    ~Folder() {
        std::filesystem::remove_all(path);
        brs::paths::setRoot("");
    }
    std::string path;
};

// Reads the resident page count, the second field of /proc/self/statm, and converts it to KiB:
// 2560 pages of 4096 bytes give 10240 KiB. It returns 0 if the file cannot be read.
long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) / 1024;
}

// Each call makes a new composer with month/day/year dates and 12-hour times.
std::shared_ptr<const brs::LogLineComposer> composer() {
    return std::make_shared<brs::LogLineComposer>(
        brs::LogDateFormats::from("%m/%d/%y", "%I:%M:%S %p"), nullptr);
}

// A viewer as the panel makes it: the reader, the model, the table.
struct Viewer {
    explicit Viewer(const std::string& log)
        : model(BRSLogKind::firewall),
          reader(BRSLogReader::Options{log, log + ".app", std::chrono::milliseconds(2000)}) {
        model.setTextContext({composer(), std::make_shared<brs::users::AccountTable>()});
        view.setModel(&model);
        view.setItemDelegate(new BRSLogRowDelegate(&view));
        view.verticalHeader()->hide();
        view.horizontalHeader()->hide();
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        // Rows have a fixed height of the font height plus 4 pixels.
        view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 4);
        view.horizontalHeader()->setStretchLastSection(true);
        view.resize(700, 300);
        view.show();
        // Each batch of records the reader emits is appended to the model.
        QObject::connect(
            &reader, &BRSLogReader::recordsRead,
            [this](int, quint64, const QByteArray& records) { model.appendRecords(records); });
        // passes adds up the flag of each tablesUpdated; the benchmark waits until it is nonzero.
        QObject::connect(&reader, &BRSLogReader::tablesUpdated,
                         [this](uchar flag) { passes += flag; });
    }
    BRSLogTableModel model;
    BRSLogReader reader;
    QTableView view;
    int passes = 0;
};

void BM_OpenFirewallLog(benchmark::State& state) {
    app();
    Folder folder;
    const std::string log = brs::paths::real(brs::paths::kFirewallLog);
    {
        const QByteArray records = firewallRecords(kRecords);
        std::ofstream(log, std::ios::binary).write(records.constData(), records.size());
    }
    for (auto _ : state) {
        // An empty viewer on a log that does not exist is built first, so the baseline already
        // holds a viewer's fixed cost and extra_MB is only what the records add.
        Viewer empty(brs::paths::real("/var/log/none"));
        QCoreApplication::processEvents();
        const long before = residentKiB();
        const auto start = std::chrono::steady_clock::now();
        Viewer viewer(log);
        double firstRows = 0;
        // On the first rowsInserted the view is repainted and the elapsed time kept; the firstRows
        // == 0 check stops later batches from overwriting it.
        QObject::connect(&viewer.model, &QAbstractItemModel::rowsInserted, [&] {
            if (firstRows == 0) {
                viewer.view.viewport()->repaint();
                firstRows =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            }
        });
        viewer.reader.start();
        while (viewer.passes == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Scrolling to the bottom and repainting puts the time to show the last row inside the
        // measurement.
        viewer.view.scrollToBottom();
        QCoreApplication::processEvents();
        viewer.view.viewport()->repaint();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // With manual time, only the span from building the viewer to the last repaint counts, not
        // generating the file.
        state.SetIterationTime(seconds);
        state.counters["rows"] = viewer.model.rowCount();
        state.counters["first_rows_ms"] = firstRows * 1000;
        // The resident growth in KiB, divided by 1024, gives MB.
        state.counters["extra_MB"] = static_cast<double>(residentKiB() - before) / 1024.0;
        viewer.reader.stop();
    }
}
BENCHMARK(BM_OpenFirewallLog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The job is built once outside the loop, holding all records as one block; a nonzero result from
// brsWriteLogExport marks the benchmark as skipped.
void exportRows(benchmark::State& state, BRSLogExportFormat format) {
    Folder folder;
    BRSLogExportJob job;
    job.format = format;
    job.path = folder.path + "/export";
    job.records.append(firewallRecords(kRecords));
    job.context = {composer(), std::make_shared<brs::users::AccountTable>()};
    for (auto _ : state) {
        if (brsWriteLogExport(job) != 0) state.SkipWithError("export failed");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
void BM_ViewerExportText(benchmark::State& state) { exportRows(state, BRSLogExportFormat::text); }
void BM_ViewerExportTabSeparated(benchmark::State& state) {
    exportRows(state, BRSLogExportFormat::tabSeparated);
}
BENCHMARK(BM_ViewerExportText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ViewerExportTabSeparated)->Unit(benchmark::kMillisecond)->Iterations(1);

// The daemon's archive of the same records, for comparison.
void BM_DaemonArchive(benchmark::State& state) {
    // Writes the same 1,000,000 records to the firewall log path under a fresh folder.
    Folder folder;
    const std::string log = brs::paths::real(brs::paths::kFirewallLog);
    {
        const QByteArray records = firewallRecords(kRecords);
        std::ofstream(log, std::ios::binary).write(records.constData(), records.size());
    }
    const std::string appLog = brs::paths::real(brs::paths::kAppLog);
    // Creates the app log empty, so that source exists for the exporter.
    std::ofstream(appLog).flush();
    brs::daemon::LogExporter exporter(brs::daemon::LogLineComposer(
        brs::daemon::LogDateFormats::from("%m/%d/%y", "%I:%M:%S %p"), nullptr));
    // Runs the daemon's exporter on the same records with the same kNow, for comparison with the
    // viewer's exports above.
    for (auto _ : state) benchmark::DoNotOptimize(exporter.exportLogs({log, appLog}, kNow));
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_DaemonArchive)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
