// Network locations from the system configuration preferences file.
#include "platform/locations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

#include "paths.h"
#include "temp_root.h"

namespace brs::platform {
namespace {

// Builds a minimal XML property list whose top dictionary holds the given Sets and CurrentSet
// fragments. Either fragment may be empty to leave that key out.
std::string preferences(const std::string& sets, const std::string& current) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + sets +
           current + "</dict></plist>\n";
}

// Gives one entry of the Sets dictionary: the key id mapped to a dictionary holding only
// UserDefinedName.
std::string set(const std::string& id, const std::string& name) {
    return "<key>" + id + "</key><dict><key>UserDefinedName</key><string>" + name + "</string></dict>";
}

class LocationsTest : public ::testing::Test {
protected:
    // Creates the folders above the preferences file inside the temporary root, so write can
    // create the file itself.
    LocationsTest() { root.makeParents(paths::kNetworkPreferences); }
    void write(const std::string& text) { root.writeFile(paths::kNetworkPreferences, text); }

    test::TempRoot root;
};

TEST_F(LocationsTest, NamesInTheSetsOrderAndTheCurrentOne) {
    // A0 has no UserDefinedName, and the expected list skips it while keeping Office, Home and
    // Café in file order. CurrentSet "/Sets/B7" resolves to the entry keyed B7, which makes Home
    // current. Café checks that non-ASCII names come through.
    write(preferences("<key>Sets</key><dict>" + set("Z1", "Office") +
                          "<key>A0</key><dict><key>Network</key><dict/></dict>" + set("B7", "Home") +
                          set("C3", "Café") + "</dict>",
                      "<key>CurrentSet</key><string>/Sets/B7</string>"));
    EXPECT_EQ(getNetworkLocationSetNames(), (std::vector<std::string>{"Office", "Home", "Café"}));
    EXPECT_EQ(getNameOfCurrentLocation(), "Home");
}

TEST_F(LocationsTest, MissingValuesGiveNothing) {
    // Each case gives a file (empty means none is written) and whether set names should still come
    // back. A current location is expected in no case, including a CurrentSet naming XX, which no
    // set has.
    struct Case {
        const char* what;
        std::string file;
        bool names;
    } cases[] = {
        {"no file", "", false},
        {"not a property list", "garbage", false},
        {"no Sets", preferences("", "<key>CurrentSet</key><string>/Sets/B7</string>"), false},
        {"no CurrentSet", preferences("<key>Sets</key><dict>" + set("B7", "Home") + "</dict>", ""), true},
        {"CurrentSet names no set",
         preferences("<key>Sets</key><dict>" + set("B7", "Home") + "</dict>",
                     "<key>CurrentSet</key><string>/Sets/XX</string>"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no file; when there is none, std::remove's failure is ignored.
        std::remove(root.real(paths::kNetworkPreferences).c_str());
        if (!c.file.empty()) write(c.file);
        EXPECT_EQ(getNetworkLocationSetNames().has_value(), c.names);
        EXPECT_FALSE(getNameOfCurrentLocation());
    }
}

TEST_F(LocationsTest, TheWatchSeesTheFileReplaced) {
    // processEvents below needs a Qt application, and Qt allows only one per process, so the
    // static pointer creates it once. argc and argv are static because QCoreApplication needs them
    // to stay valid while it lives.
    static int argc = 1;
    static char name[] = "locations";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    (void)app;

    write(preferences("<key>Sets</key><dict>" + set("A", "One") + "</dict>",
                      "<key>CurrentSet</key><string>/Sets/A</string>"));
    auto provider = makeDefaultLocationProvider();
    int changes = 0;
    std::string error;
    // watch returns false and fills error when it cannot start watching; the callback only counts
    // calls.
    ASSERT_TRUE(provider->watch([&] { ++changes; }, error)) << error;

    // Spins the event loop in 50 ms slices for up to 5 s until the counter moves past seen, then
    // reports whether it did.
    auto waitForChange = [&](int seen) {
        QElapsedTimer timer;
        timer.start();
        while (changes == seen && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return changes > seen;
    };
    // Written to a temporary file and renamed into place, as tools do.
    std::string replacement = root.real(paths::kNetworkPreferences) + ".new";
    FILE* f = std::fopen(replacement.c_str(), "w");
    std::string text = preferences("<key>Sets</key><dict>" + set("A", "One") + set("B", "Two") + "</dict>",
                                   "<key>CurrentSet</key><string>/Sets/B</string>");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // rename puts a new file at the path instead of writing into the old one, so the watch must
    // notice a replaced file, not just a modified one.
    std::rename(replacement.c_str(), root.real(paths::kNetworkPreferences).c_str());
    ASSERT_TRUE(waitForChange(0));
    // The provider reads the new file: CurrentSet /Sets/B maps to Two.
    EXPECT_EQ(provider->currentName(), "Two");

    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);  // let the rename settle
    // Taking the count after the settling pause keeps late events from the rename out of the next
    // wait.
    int seen = changes;
    // This time the existing file is written in place, so both ways of changing it are covered.
    write(preferences("<key>Sets</key><dict>" + set("A", "One") + "</dict>",
                      "<key>CurrentSet</key><string>/Sets/A</string>"));  // rewritten in place
    ASSERT_TRUE(waitForChange(seen));
    EXPECT_EQ(provider->currentName(), "One");
}

}  // namespace
}  // namespace brs::platform
