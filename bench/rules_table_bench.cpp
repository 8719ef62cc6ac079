// The rules panel's TCP table with 10,000 rules, offscreen: filling it from
// the daemon's two listings (decoding every record, making its row) up to
// the first paint of the table; scrolling one page and painting; sorting
// by a column and painting.
#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <memory>

#include "brsrulerows.h"
#include "brsrulespanel.h"
#include "hvtables.h"
#include "offscreen_app.h"
#include "records/codes.h"

namespace {

using namespace brs;

constexpr int kRules = 10'000;

// Varies each field by remainders of n: deny when n % 3 == 0, else allow; logging when n % 7 == 0;
// alerting when n % 11 == 0; an expiry when n % 10 == 0; an interface when n % 5 == 0. Rule 0 gets
// all five.
QByteArray ruleNumber(int n, bool outgoing) {
    rule_entry r;
    r.flags = RULE_TCP | (outgoing ? RULE_OUT : RULE_IN) | ((n % 3) ? RULE_ALLOW : RULE_DENY) |
              ((n % 7) ? 0 : RULE_LOG) | ((n % 11) ? 0 : RULE_ALERT);
    // Cycles 8, 16, 24, 32; n = 6 gives 2 * 8 + 8 = 24.
    r.src_mask = static_cast<uint16_t>((n % 4) * 8 + 8);
    r.src_addr = 0x0A000000u + static_cast<uint32_t>(n);
    r.dst_mask = 32;
    r.dst_addr = 0xC0A80000u + static_cast<uint32_t>(n % 65536);
    r.src_port = kAllPorts;
    // A range n % 3 ports wide: n = 5 gives 1029 to 1031.
    r.dst_port = {static_cast<uint16_t>(1024 + n % 60000),
                  static_cast<uint16_t>(1024 + n % 60000 + n % 3)};
    r.expires = (n % 10) ? 0 : 2'000'000'000u + static_cast<uint32_t>(n);
    r.comment.set("rule " + std::to_string(n));
    if (n % 5 == 0) {
        r.flags |= RULE_IFACE;
        r.interface_name.set("eth");
    }
    const auto bytes = encodeRecord(r);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

struct Listing {
    QList<QByteArray> input, output;
    // n % 4 == 0 picks outgoing rules for the output listing, 2,500 of them; the other 7,500 go to
    // input.
    Listing() {
        for (int n = 0; n < kRules; ++n)
            (n % 4 ? input : output).push_back(ruleNumber(n, n % 4 == 0));
    }
};

QPixmap square(QColor color) {
    QPixmap p(32, 32);
    p.fill(color);
    return p;
}

// The table as the panel sets it up, with the pane's look.
struct Table {
    BRSRuleImages images{{square(Qt::green), square(Qt::darkGreen), square(Qt::red),
                          square(Qt::yellow), square(Qt::blue), square(Qt::gray), square(Qt::cyan),
                          square(Qt::magenta)}};
    DeviceList devices{
        {"eth0", "Ethernet (eth0)"}, {"lo0", "Loopback (lo0)"}, {"all", "All devices"}};
    BRSRuleRowContext context;
    HVDataSource source{ruleRowKeys(), ruleColumnTitles(false)};
    HVContextTable view;
    Table() {
        // The context points at this Table's own members, so it holds only while the Table lives.
        context.images = &images;
        context.devices = &devices;
        context.shortTimeFormat = "%H:%M";
        context.shortDateFormat = "%m/%d/%y";
        view.setModel(&source);
        changeCellTypeForTable(&view);
        changeTextCellTypeForTable(&view);
        // No sort column is set before sorting is enabled, so enabling it sorts by no column.
        view.horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        view.setSortingEnabled(true);
        view.resize(700, 420);
        view.show();
    }
    // grab renders the whole widget, forcing a paint; DoNotOptimize keeps the pixmap from being
    // dropped.
    void paint() { benchmark::DoNotOptimize(view.grab()); }
};

void fillAndFirstPaint(benchmark::State& state) {
    const Listing listing;
    Table table;
    for (auto _ : state) {
        fillRuleTable(table.source, listing.input, listing.output, table.context);
        table.paint();
    }
    state.counters["rows"] = table.source.rowCount();
}
BENCHMARK(fillAndFirstPaint)->Unit(benchmark::kMillisecond);

void scrollOnePage(benchmark::State& state) {
    const Listing listing;
    Table table;
    fillRuleTable(table.source, listing.input, listing.output, table.context);
    QScrollBar* bar = table.view.verticalScrollBar();
    for (auto _ : state) {
        // Moves one page down and wraps: with maximum 9,990 and page step 20, value 9,980 would
        // give 10,000, past the maximum, so it goes to 0.
        bar->setValue(
            bar->value() + bar->pageStep() > bar->maximum() ? 0 : bar->value() + bar->pageStep());
        table.paint();
    }
}
BENCHMARK(scrollOnePage)->Unit(benchmark::kMillisecond);

void sortByColumn(benchmark::State& state) {
    const Listing listing;
    Table table;
    fillRuleTable(table.source, listing.input, listing.output, table.context);
    int column = 1;
    Qt::SortOrder order = Qt::AscendingOrder;
    for (auto _ : state) {
        table.view.sortByColumn(column, order);
        table.paint();
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        // Columns run 1, 2, 3, 4 while the order flips each pass, so each column keeps one order:
        // ascending for 1 and 3, descending for 2 and 4.
        column = column % 4 + 1;
    }
}
BENCHMARK(sortByColumn)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Made before any benchmark builds a Table, since its widgets need a QApplication.
    brs::test::offscreenApp(argv[0]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
