// The application rules panel's parts on their own: the outline's order and
// its following of the daemon's listings, the cache file (a faithful round
// trip; hostile files refused), the drop's intent, and what counts as an
// application on disk (bundles, ELF programs, desktop entries).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <QtGui/QPainter>
#include <filesystem>
#include <future>
#include <fstream>

#include "apps/appicons.h"
#include "apps/apppaths.h"
#include "brsapplicationspanel.h"
#include "brsconfigreport.h"
#include "hvappcache.h"
#include "hvcontextoutline.h"
#include "hvoutlinesource.h"
#include "pane_fixture.h"
#include "plistfile.h"
#include "records/codes.h"
#include "temp_root.h"

namespace brs::test {
namespace {

// A uid of -1 stands for all users: the rule keeps -1 in uid and also gets APP_ALL_USERS. For
// example, appRule("/usr/bin/ftp", APP_DENY) gives flags APP_DENY|APP_ALL_USERS with address
// 0xFFFFFFFF and mask 0.
app_rule_entry appRule(const std::string& path, int32_t flags, int32_t uid = -1,
                       uint32_t fileId = 0, uint32_t addr = 0xFFFFFFFF, uint16_t mask = 0) {
    // Value-initialising zeroes the fields not set here, such as next. The removeItem check below
    // relies on this, because it matches rules byte for byte.
    app_rule_entry rule{};
    rule.app_path.set(path);
    rule.flags = flags | (uid == -1 ? APP_ALL_USERS : 0);
    rule.uid = uid;
    rule.file_id = fileId;
    rule.addr = addr;
    rule.mask = mask;
    return rule;
}

// The outline with stand-in look-ups that count the icons made.
struct OutlineFixture {
    // Declared before source, so it already exists when source's look-ups, which capture this, are
    // built.
    int iconsMade = 0;
    // The services are filled in by a lambda that is called at once, so source is constructed with
    // every look-up already set.
    HVOutlineSource source{[this] {
        HVOutlineServices s;
        // Each call counts one icon, so the tests can tell a reused application from a rebuilt
        // one. Blue keeps these icons apart from the gray broken icon.
        s.iconForPath = [this](const std::string&) {
            ++iconsMade;
            QImage icon(16, 16, QImage::Format_ARGB32);
            icon.fill(Qt::blue);
            return icon;
        };
        // The name is the text after the last '/', e.g. "/opt/Beta" gives "Beta". A path without
        // '/' makes rfind return npos, and npos + 1 wraps to 0, so the whole path is kept.
        s.nameForPath = [](const std::string& path) {
            return QString::fromStdString(path.substr(path.rfind('/') + 1));
        };
        // Gray is the colour that the stale test reads back from a stale application's icon.
        s.brokenIcon = [] {
            QImage icon(16, 16, QImage::Format_ARGB32);
            icon.fill(Qt::gray);
            return icon;
        };
        // A rule with uid 501 and no APP_ALL_USERS shows "501". This text is the first half of the
        // "501 to IP 8" row checked below.
        s.userText = [](const app_rule_entry& r) {
            return (r.flags & APP_ALL_USERS) ? QStringLiteral("All users") : QString::number(r.uid);
        };
        // Only the mask is shown, so a rule with mask 8 gives "8" whatever its address.
        s.addressText = [](const app_rule_entry& r) { return QString::number(r.mask); };
        return s;
    }()};

    // The application names in the source's current order, which is the listing order until
    // sortList runs.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& app : source.getDataPtr()) out.push_back(app.appName.toStdString());
        return out;
    }
    // The actions of one application's rules, in order: 'A' allow, 'D' deny.
    std::string actions(std::size_t app) const {
        std::string out;
        for (const auto& item : source.getDataPtr().at(app).entries) {
            // Any rule without APP_ALLOW counts as 'D', whatever else its flags hold.
            out += (item.rule.flags & APP_ALLOW) ? 'A' : 'D';
        }
        return out;
    }
};

// A fresh source puts the allow rule first: the listing deny 501, allow 502, deny 503 reads "ADD".
// Switching the default to deny moves both denies ahead.
TEST(AppOutline, DefaultActionRulesStandFirstAndFollowTheDefault) {
    OutlineFixture f;
    const auto deny1 = appRule("/usr/bin/ftp", APP_DENY, 501);
    const auto allow = appRule("/usr/bin/ftp", APP_ALLOW, 502);
    const auto deny2 = appRule("/usr/bin/ftp", APP_DENY, 503);
    f.source.updateWithAppList({deny1, allow, deny2});
    EXPECT_EQ(f.actions(0), "ADD");
    f.source.reorderForDefaultChange(false);
    EXPECT_EQ(f.actions(0), "DDA");
    // The order among the default's rules is kept; a second call changes nothing.
    EXPECT_EQ(f.source.getDataPtr()[0].entries[0].rule.uid, 501);
    f.source.reorderForDefaultChange(false);
    EXPECT_EQ(f.source.getDataPtr()[0].entries[0].rule.uid, 501);
    EXPECT_EQ(f.actions(0), "DDA");
}

// Sorting ignores case. Plain byte order would give Beta, Zed, alpha. Four rules make three icons,
// one per application rather than one per rule.
TEST(AppOutline, ApplicationsSortByNameIgnoringCaseAndFollowTheListing) {
    OutlineFixture f;
    const auto zed = appRule("/opt/Zed", APP_ALLOW);
    const auto alpha = appRule("/opt/alpha", APP_ALLOW);
    const auto beta1 = appRule("/opt/Beta", APP_ALLOW);
    const auto beta2 = appRule("/opt/Beta", APP_DENY, 501);
    // true here because the listing adds applications; the repeat below adds none and returns
    // false.
    EXPECT_TRUE(f.source.updateWithAppList({zed, alpha, beta1, beta2}));
    f.source.sortList();
    EXPECT_EQ(f.names(), (std::vector<std::string>{"alpha", "Beta", "Zed"}));
    EXPECT_EQ(f.iconsMade, 3);

    // The same listing adds nothing and makes no icon.
    EXPECT_FALSE(f.source.updateWithAppList({zed, alpha, beta1, beta2}));
    EXPECT_EQ(f.iconsMade, 3);
    // A rule gone from the listing goes; the last rule of an application
    // takes the application with it.
    EXPECT_FALSE(f.source.updateWithAppList({zed, beta2}));
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Beta", "Zed"}));
    EXPECT_EQ(f.actions(0), "D");

    // removeItem: the rule equal byte for byte.
    auto other = beta2;
    // This copy differs from beta2 only in next, so removing it must leave both applications in
    // place.
    other.next = 7;
    f.source.removeItem(other);
    EXPECT_EQ(f.source.getItemsCount(), 2);
    // beta2 is Beta's last rule, so removing it takes Beta with it.
    f.source.removeItem(beta2);
    EXPECT_EQ(f.names(), (std::vector<std::string>{"Zed"}));
}

TEST(AppOutline, StaleApplicationIsMarkedThenBuiltAgainFromTheListing) {
    OutlineFixture f;
    // Both ftp rules share file id 77. The stale list below names file ids, so one entry marks the
    // application and each of its rules.
    const auto ftp = appRule("/usr/bin/ftp", APP_ALLOW, -1, 77);
    const auto ftp2 = appRule("/usr/bin/ftp", APP_DENY, 501, 77);
    const auto ssh = appRule("/usr/bin/ssh", APP_ALLOW, -1, 78);
    f.source.updateWithAppList({ftp, ftp2, ssh});
    f.source.sortList();
    f.source.updateWithStalePaths({77});
    // After sorting, ftp comes before ssh, so row 0 is ftp and row 1 is ssh with file id 78, which
    // is not in the stale list.
    const QModelIndex ftpRow = f.source.index(0, 0);
    EXPECT_TRUE(f.source.data(ftpRow, HVOutlineSource::IsStaleRole).toBool());
    EXPECT_TRUE(f.source.data(f.source.index(1, 0, ftpRow), HVOutlineSource::IsStaleRole).toBool());
    EXPECT_FALSE(f.source.data(f.source.index(1, 0), HVOutlineSource::IsStaleRole).toBool());
    // A stale application shows the broken icon from the services.
    EXPECT_EQ(f.source.getDataPtr()[0].icon.pixelColor(0, 0), QColor(Qt::gray));

    // The next listing without it rebuilds the application (a new icon).
    const int before = f.iconsMade;
    const auto renewed = appRule("/usr/bin/ftp", APP_ALLOW, -1, 99);
    // ftp now arrives with file id 99 and one rule. Exactly one icon is made, for ftp alone, so
    // ssh is kept as it was.
    f.source.updateWithAppList({renewed, ssh});
    f.source.updateWithStalePaths({});
    f.source.sortList();
    EXPECT_EQ(f.iconsMade, before + 1);
    ASSERT_EQ(f.source.getItemsCount(), 2);
    EXPECT_FALSE(f.source.getDataPtr()[0].isStale);
    EXPECT_EQ(f.source.getDataPtr()[0].entries.size(), 1u);
    EXPECT_EQ(f.source.getDataPtr()[0].entries[0].rule.file_id, 99u);
}

// The model has two levels: applications at the top and their rules as children. The display text
// of a rule joins userText and addressText, and FlagsRole returns the raw flags.
TEST(AppOutline, ModelRowsAreApplicationsWithTheirRules) {
    OutlineFixture f;
    f.source.updateWithAppList({appRule("/usr/bin/ftp", APP_ALLOW | APP_LOG, 501, 1, 0x0A000000, 8),
                                appRule("/usr/bin/ftp", APP_DENY)});
    ASSERT_EQ(f.source.rowCount(), 1);
    const QModelIndex app = f.source.index(0, 0);
    EXPECT_EQ(f.source.rowCount(app), 2);
    EXPECT_EQ(f.source.data(app).toString(), "ftp");
    EXPECT_TRUE(f.source.data(app, HVOutlineSource::IsRootRole).toBool());
    const QModelIndex rule = f.source.index(0, 0, app);
    EXPECT_EQ(f.source.parent(rule), app);
    EXPECT_EQ(f.source.data(rule).toString(), "501 to IP 8");
    EXPECT_EQ(f.source.data(rule, HVOutlineSource::FlagsRole).toInt(), APP_ALLOW | APP_LOG);
    // ftp has only two rules, so row 2 is out of range. A rule row has no children at all.
    EXPECT_FALSE(f.source.index(2, 0, app).isValid());
    EXPECT_FALSE(f.source.index(0, 0, rule).isValid());
}

// ---- The cache ----

HVAppItems sampleItems() {
    OutlineFixture f;
    f.source.updateWithAppList(
        {appRule("/usr/bin/ftp", APP_ALLOW | APP_ALERT, 501, 5, 0x0A000001, 32),
         appRule("/usr/bin/ftp", APP_DENY, -1, 5),
         appRule("/Applications/Mail.app/Contents/MacOS/Mail", APP_DENY, -1, 6)});
    f.source.updateWithStalePaths({6});
    HVAppItems items = f.source.getDataPtr();
    items[0].appName = QStringLiteral("Ftp <b>ä</b>");
    QPainter painter(&items[0].icon);
    painter.fillRect(0, 0, 8, 8, QColor(10, 200, 30, 128));
    return items;
}

class AppCacheTest : public ::testing::Test {
protected:
    // root_ is constructed before SetUp runs, so path() already points inside this test's
    // temporary root.
    void SetUp() override { paneApp(); }
    std::string path() const {
        return root_.real("/Users/tester/.cache/briselx/com.halvorn.app.cache");
    }
    // A cache dictionary with the given values.
    void writeCache(const std::string& data, uint64_t length,
                    const std::string& checksum = "0123456789abcdef") {
        plistfile::NodePtr dict(plist_new_dict());
        plist_dict_set_item(dict.get(), "checksum",
                            plist_new_data(checksum.data(), checksum.size()));
        plist_dict_set_item(dict.get(), "data", plist_new_data(data.data(), data.size()));
        plist_dict_set_item(dict.get(), "length", plist_new_uint(length));
        // A fresh root has no cache folder, and the atomic write needs it to exist.
        std::filesystem::create_directories(std::filesystem::path(path()).parent_path());
        ASSERT_TRUE(plistfile::writeAtomically(path(), dict.get(), {getuid(), getgid(), 0600}));
    }
    // Compresses at zlib level 9 into a buffer of compressBound's worst-case size, then trims it
    // to the size compress2 reports.
    static std::string compressed(const std::string& bytes) {
        uLongf size = compressBound(bytes.size());
        std::string out(size, '\0');
        compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 9);
        out.resize(size);
        return out;
    }
    TempRoot root_;
};

TEST_F(AppCacheTest, RestoresTheItemsExactlyFromAPrivateFile) {
    const HVAppItems items = sampleItems();
    const QByteArray checksum("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10",
                              16);
    ASSERT_TRUE(saveAppCache(path(), checksum, items));
    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    // Only the owner may read or write the saved cache.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::optional<HVAppCache> loaded = loadCacheAtPath(path());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->checksum, checksum);
    EXPECT_TRUE(loaded->items == items);
    EXPECT_EQ(loaded->items[0].appName, "Ftp <b>ä</b>");
    EXPECT_TRUE(loaded->items[1].isStale);

    // The dictionary's three keys: the length is that of the serialized items.
    auto dict = plistfile::readNode(path());
    ASSERT_TRUE(dict);
    EXPECT_EQ(plistfile::integerValue(dict.get(), "length"),
              static_cast<int64_t>(serializeAppItems(items).size()));
}

// Every case must make loadCacheAtPath return nothing, rather than a partial list or a crash.
TEST_F(AppCacheTest, RefusesHostileFilesWhole) {
    const std::string good = serializeAppItems(sampleItems());
    const std::string packed = compressed(good);
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    const std::vector<Case> cases = {
        {"not a property list",
         [&] {
             root_.writeFile("/Users/tester/.cache/briselx/com.halvorn.app.cache",
                             "garbage\x01\x02");
         }},
        {"an array, not a dictionary",
         [&] {
             root_.writeFile("/Users/tester/.cache/briselx/com.halvorn.app.cache",
                             "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
         }},
        {"a length of 0", [&] { writeCache(packed, 0); }},
        {"a length far too large", [&] { writeCache(packed, uint64_t{1} << 40); }},
        {"a length beyond what the data can hold",
         [&] { writeCache(packed, packed.size() * 2000); }},
        {"a length one short", [&] { writeCache(packed, good.size() - 1); }},
        {"a length one long", [&] { writeCache(packed, good.size() + 1); }},
        {"a truncated stream",
         [&] { writeCache(packed.substr(0, packed.size() / 2), good.size()); }},
        {"data that is not zlib", [&] { writeCache(std::string(200, 'z'), good.size()); }},
        {"items that are not a list",
         [&] {
             const std::string text =
                 "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>";
             writeCache(compressed(text), text.size());
         }},
        {"an item without rules",
         [&] {
             HVAppItems items = sampleItems();
             items[0].entries.clear();
             const std::string bytes = serializeAppItems(items);
             writeCache(compressed(bytes), bytes.size());
         }},
    };
    // The file is removed before each case so that nothing written by the previous case is read.
    for (const Case& c : cases) {
        std::filesystem::remove(path());
        c.write();
        EXPECT_FALSE(loadCacheAtPath(path())) << c.what;
    }
    std::filesystem::remove(path());
    EXPECT_FALSE(loadCacheAtPath(path())) << "a missing file";
    // Loading from a FIFO with no writer must return at once. If it opened the pipe in blocking
    // mode, the test would hang here.
    ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
    EXPECT_FALSE(loadCacheAtPath(path())) << "a pipe (read without blocking)";
}

TEST_F(AppCacheTest, ItemsOfTheWrongShapeAreRefused) {
    const std::string good = serializeAppItems(sampleItems());
    ASSERT_TRUE(deserializeAppItems(good));
    // Each rule record and icon must have its exact size.
    auto edit = [&](const char* key, const std::string& value, bool text = false) {
        plist_t node = nullptr;
        plist_from_memory(good.data(), good.size(), &node);
        plistfile::NodePtr owned(node);
        plist_t app = plist_array_get_item(node, 0);
        plist_t target = std::string(key) == "icon" || text
                             ? app
                             : plist_array_get_item(plist_dict_get_item(app, "entries"), 0);
        plist_dict_set_item(target, key,
                            text ? plist_new_string(value.c_str())
                                 : plist_new_data(value.data(), value.size()));
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(node, &bytes, &length);
        std::string out(bytes, length);
        free(bytes);
        return out;
    };
    // An icon of the wrong byte length is refused.
    EXPECT_FALSE(deserializeAppItems(edit("icon", std::string(1023, '\0'))));
    // A rule record must be exactly app_rule_entry::kSize bytes. 1051 is refused, while kSize zero
    // bytes pass, so only the size is checked at this step.
    EXPECT_FALSE(deserializeAppItems(edit("realData", std::string(1051, '\0'))));
    EXPECT_TRUE(deserializeAppItems(edit("realData", std::string(app_rule_entry::kSize, '\0'))));
    // A name that is no UTF-8 comes back from the binary list with a zero
    // character in it: refused, never an abort in the list library.
    EXPECT_FALSE(deserializeAppItems(edit("appName", "\xC0\xC0", true)));
}

// ---- Drops ----

TEST(AppDrop, PlainDropAllowsWithoutAlertOrLogAndKeysAddTheRest) {
    struct Case {
        Qt::KeyboardModifiers keys;
        HVDropIntent intent;
    };
    // Control sets the first field and Shift the second. Without Alt the third field is set, and
    // Alt clears it.
    const Case cases[] = {
        {Qt::NoModifier, {false, false, true}},
        {Qt::ControlModifier, {true, false, true}},
        {Qt::ShiftModifier, {false, true, true}},
        {Qt::ControlModifier | Qt::ShiftModifier, {true, true, true}},
        {Qt::AltModifier, {false, false, false}},
        {Qt::AltModifier | Qt::ControlModifier | Qt::ShiftModifier, {true, true, false}},
    };
    for (const Case& c : cases) {
        // The modifier value is printed so a failure shows which case broke.
        EXPECT_EQ(hvDropIntentForMask(hvDropOperationMask(c.keys)), c.intent) << c.keys.toInt();
    }
    // The masks as the outline reads them; out of range gives a plain deny.
    EXPECT_EQ(hvDropIntentForMask(7), (HVDropIntent{true, true, true}));
    EXPECT_EQ(hvDropIntentForMask(4), (HVDropIntent{false, false, true}));
    EXPECT_EQ(hvDropIntentForMask(0), HVDropIntent{});
    EXPECT_EQ(hvDropIntentForMask(8), HVDropIntent{});
}

// ---- Applications on disk ----

class AppsOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // Every file is executable (0755), so notes.txt differs from the programs only in its
        // contents.
        paneApp();  // names and icons are looked up as the outline shows them
        namespace fs = std::filesystem;
        program_ = root_.real("/usr/bin/ftp");
        writeProgram(program_,
                     "\x7F"
                     "ELF....");
        writeProgram(root_.real("/Applications/Mail.app/Contents/MacOS/Mail"),
                     "\x7F"
                     "ELF");
        writeProgram(root_.real("/usr/bin/notes.txt"), "plain text");
    }
    // Creates the parent folders, writes the bytes and marks the file executable.
    static void writeProgram(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        ::chmod(path.c_str(), 0755);
    }
    // Writes a desktop entry on the tester's Desktop inside the root and returns its real path.
    std::string entry(const std::string& name, const std::string& body) {
        const std::string path = root_.real("/Users/tester/Desktop/" + name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << body;
        return path;
    }
    TempRoot root_;
    std::string program_;
};

TEST_F(AppsOnDisk, DesktopEntriesStandForTheProgramTheyStart) {
    struct Case {
        const char* what;
        std::string body;
        std::string resolved;  // empty: not an application
    };
    const std::string mail = root_.real("/Applications/Mail.app/Contents/MacOS/Mail");
    const std::vector<Case> cases = {
        {"full path with arguments", "[Desktop Entry]\nName=Ftp Client\nExec=" + program_ + " %u\n",
         program_},
        {"quoted path", "[Desktop Entry]\nExec=\"" + program_ + "\" --x\n", program_},
        {"a bundle", "[Desktop Entry]\nExec=" + root_.real("/Applications/Mail.app") + "\n", mail},
        {"Exec only in another group",
         "[Desktop Action new]\nExec=" + program_ + "\n[Desktop Entry]\nName=x\n", ""},
        {"a program that is not ELF",
         "[Desktop Entry]\nExec=" + root_.real("/usr/bin/notes.txt") + "\n", ""},
        {"a missing program", "[Desktop Entry]\nExec=/nowhere/at/all\n", ""},
        {"an empty Exec", "[Desktop Entry]\nExec=\n", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets its own file name, e0.desktop, e1.desktop and so on.
        const std::string path = entry("e" + std::to_string(n++) + ".desktop", c.body);
        EXPECT_EQ(isApp(path), !c.resolved.empty()) << c.what;
        if (!c.resolved.empty()) {
            EXPECT_EQ(resolvePathToBinary(path), c.resolved) << c.what;
        }
    }
    auto read =
        readDesktopEntry(entry("named.desktop", "[Desktop Entry]\nName = Ftp Client\nIcon=ftp\n"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Ftp Client");
    EXPECT_EQ(read->icon, "ftp");
    // An ELF program is not a desktop entry, so reading one as an entry gives nothing.
    EXPECT_FALSE(readDesktopEntry(program_));
}

// A named pipe dropped on the outline or typed into the chooser is not an
// application, and checking it never waits for a writer.
TEST_F(AppsOnDisk, ANamedPipeIsNotAnApplicationAndDoesNotBlock) {
    const std::string pipe = root_.real("/usr/bin/pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0755), 0);
    const std::string entryPipe = root_.real("/usr/share/applications/pipe.desktop");
    std::filesystem::create_directories(std::filesystem::path(entryPipe).parent_path());
    ASSERT_EQ(::mkfifo(entryPipe.c_str(), 0644), 0);
    for (const std::string& path : {pipe, entryPipe}) {
        SCOPED_TRACE(path);
        // The check runs on its own thread with a five-second limit, so a check that blocks turns
        // into a failure instead of a hung test.
        auto checked = std::async(std::launch::async, [&] {
            return std::pair{isApp(path), resolvePathToBinary(path)};
        });
        if (checked.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // Free the blocked check before failing.
            const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            FAIL() << "the check waits for a writer";
        }
        const auto [app, binary] = checked.get();
        EXPECT_FALSE(app);
        // A path that is not an application comes back unchanged.
        EXPECT_EQ(binary, path);
    }
}

// The outline and the configuration report order application rules alike:
// applications by shown name (a bundle's name, not its program's), and
// within one the default action's rules first, each group in the daemon's
// order, however the outline was built.
TEST_F(AppsOnDisk, TheOutlineAndTheReportOrderApplicationRulesAlike) {
    // The bundle is named Zed but its program is named aardvark. Ordering by program name would
    // put it first, while ordering by the bundle's shown name puts it last.
    writeProgram(root_.real("/Applications/Zed.app/Contents/MacOS/aardvark"),
                 "\x7F"
                 "ELF");
    // Every rule applies to all users. The address serves only as a tag, 1 to 9, that records each
    // rule's place in the listing.
    auto rule = [](const char* path, int32_t flags, uint32_t addr) {
        app_rule_entry r{};
        r.app_path.set(path);
        r.flags = flags | APP_ALL_USERS;
        r.uid = -1;
        r.addr = addr;
        r.mask = 32;
        return r;
    };
    const char* zed = "/Applications/Zed.app/Contents/MacOS/aardvark";
    const char* mail = "/Applications/Mail.app/Contents/MacOS/Mail";
    const std::vector<app_rule_entry> listing = {
        rule(zed, APP_DENY, 1),  rule("/usr/bin/ftp", APP_ALLOW, 2), rule(zed, APP_ALLOW, 3),
        rule("/usr/bin/ftp", APP_DENY, 4), rule(zed, APP_DENY, 5), rule("/usr/bin/ftp", APP_ALLOW, 6),
        rule(zed, APP_ALLOW, 7), rule(mail, APP_DENY, 8),          rule("/usr/bin/ftp", APP_DENY, 9),
    };
    struct Case {
        bool defaultAllows;
        std::vector<uint32_t> order;  // the rules' addresses
    };
    // With default allow: ftp shows allows 2, 6 then denies 4, 9; Mail shows 8; Zed shows allows
    // 3, 7 then denies 1, 5. With default deny, each application's denies come first: 4, 9, 2, 6 /
    // 8 / 1, 5, 3, 7.
    const Case cases[] = {
        {true, {2, 6, 4, 9, 8, 3, 7, 1, 5}},
        {false, {4, 9, 2, 6, 8, 1, 5, 3, 7}},
    };
    auto addresses = [](const std::vector<app_rule_entry>& rules) {
        std::vector<uint32_t> out;
        for (const app_rule_entry& r : rules) out.push_back(r.addr);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaultAllows ? "default allow" : "default deny");
        // The outline's first build, as the panel makes it.
        HVOutlineSource outline(makeAppOutlineServices());
        outline.setDefaultIsAllow(c.defaultAllows);
        outline.updateWithAppList(listing);
        outline.sortList();
        std::vector<app_rule_entry> shown;
        for (const HVAppItem& app : outline.getDataPtr())
            for (const HVAppRuleItem& item : app.entries) shown.push_back(item.rule);
        EXPECT_EQ(addresses(shown), c.order);
        // The report's ordering is computed from the raw listing, not from the outline, and must
        // give the same sequence.
        EXPECT_EQ(addresses(brsAppRulesInOutlineOrder(listing, c.defaultAllows)), c.order);
        // The other default first, then this one: the same order.
        outline.reorderForDefaultChange(!c.defaultAllows);
        outline.reorderForDefaultChange(c.defaultAllows);
        shown.clear();
        for (const HVAppItem& app : outline.getDataPtr())
            for (const HVAppRuleItem& item : app.entries) shown.push_back(item.rule);
        EXPECT_EQ(addresses(shown), c.order);
    }
}

TEST_F(AppsOnDisk, ProgramsAreNamedBySystemPathUnderTheRoot) {
    // A file under the test root is named by its path as seen from the system, and the mapping
    // also works in reverse.
    EXPECT_EQ(systemPathOfApplication(program_), "/usr/bin/ftp");
    EXPECT_EQ(realPathOfApplication("/usr/bin/ftp"), program_);
    // Outside the root: kept as it is, both ways.
    EXPECT_EQ(systemPathOfApplication("/bin/sh"), "/bin/sh");
    EXPECT_EQ(systemPathOfApplication(root_.path() + "x/y"), root_.path() + "x/y");
    EXPECT_EQ(realPathOfApplication("/no/such/program"), "/no/such/program");
}

}  // namespace
}  // namespace brs::test
