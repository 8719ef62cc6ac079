#include "location_change.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtCore/QCryptographicHash>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <set>

#include "drivercontrol.h"
#include "fileio.h"
#include "hvutil.h"
#include "hvchannelexception.h"
#include "paths.h"
#include "plistfile.h"
#include "records/codes.h"
#include "notation/ruleline.h"
#include "records/listing.h"
#include "settings.h"
#include "settingskeys.h"
#include "syslogger.h"
#include "users/accounts.h"

namespace brs::daemon {
namespace {

constexpr const char* kRuleList = "ruleList";
constexpr const char* kAppList = "appList";
constexpr const char* kLocationSuffix = ".brsloc";
constexpr mode_t kLocationsFolderMode = 0755;

// The rule tables in the order a location file lists them.
constexpr int kRuleTables[] = {SEL_TCP_IN, SEL_TCP_ASK_IN, SEL_TCP_OUT, SEL_UDP_IN,
                               SEL_UDP_OUT, SEL_ICMP_IN, SEL_ICMP_OUT};

struct PolicyKey {
    const char* key;
    int selector;
};
constexpr PolicyKey kAppPolicies[] = {{"appPolicy", SEL_APP_POLICY}, {"appSystemPolicy", SEL_APP_SYSTEM}};
constexpr PolicyKey kPolicies[] = {
    {"tcpinPolicy", SEL_TCP_IN},   {"tcpoutPolicy", SEL_TCP_OUT}, {"udpinPolicy", SEL_UDP_IN},
    {"udpoutPolicy", SEL_UDP_OUT}, {"icmpinPolicy", SEL_ICMP_IN}, {"icmpoutPolicy", SEL_ICMP_OUT},
    {"ipfwPolicy", SEL_IPFW},      {"loopbackPolicy", SEL_LOOPBACK}};

std::string locationsFolder() { return paths::real(paths::kLocationsDir); }

std::string locationFile(std::string_view name) { return locationsFolder() + "/" + locationFileName(name); }

plist_t dataArray(const std::vector<std::vector<uint8_t>>& records) {
    plist_t array = plist_new_array();
    for (const auto& r : records)
        plist_array_append_item(array, plist_new_data(reinterpret_cast<const char*>(r.data()), r.size()));
    return array;
}

// Hands every data item of the array under key to add, or logs failure
// once per bad item (and once for a value that is not an array).
template <typename Add>
void forEachRecord(plist_t file, const char* key, std::size_t size, const char* failure, Add add) {
    plist_t array = plist_dict_get_item(file, key);
    if (array == nullptr) return;
    if (plist_get_node_type(array) != PLIST_ARRAY) {
        logMessage("%s", failure);
        return;
    }
    for (uint32_t i = 0; i < plist_array_get_size(array); ++i) {
        plist_t item = plist_array_get_item(array, i);
        char* bytes = nullptr;
        uint64_t length = 0;
        if (plist_get_node_type(item) == PLIST_DATA) plist_get_data_val(item, &bytes, &length);
        bool done = bytes != nullptr && length == size &&
                    add(std::span(reinterpret_cast<const uint8_t*>(bytes), size)) == 0;
        std::free(bytes);
        if (!done) logMessage("%s", failure);
    }
}

// The data items of the array under key, as the records a driver holding
// them gives back (its own counters and links cleared).
template <typename Record>
std::vector<std::string> normalizedRecords(plist_t set, const char* key, Record (*fields)(Record)) {
    std::vector<std::string> out;
    plist_t array = plist_dict_get_item(set, key);
    for (uint32_t i = 0; array != nullptr && i < plist_array_get_size(array); ++i) {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(plist_array_get_item(array, i), &bytes, &length);
        auto record = decodeRecord<Record>(std::span(reinterpret_cast<const uint8_t*>(bytes), length));
        std::free(bytes);
        if (!record) {
            out.emplace_back();  // never equal to a record's bytes
            continue;
        }
        auto encoded = encodeRecord(fields(*record));
        out.emplace_back(encoded.begin(), encoded.end());
    }
    return out;
}

// The first item of the array under key in wanted that held is missing.
template <typename Record>
std::optional<std::size_t> firstMissing(plist_t wanted, plist_t held, const char* key,
                                        Record (*fields)(Record)) {
    std::multiset<std::string> present;
    for (std::string& r : normalizedRecords(held, key, fields)) present.insert(std::move(r));
    std::vector<std::string> asked = normalizedRecords(wanted, key, fields);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        auto found = present.find(asked[i]);
        if (found == present.end()) return i;
        present.erase(found);
    }
    return std::nullopt;
}

uint64_t policyValue(plist_t set, const char* key) {
    uint64_t value = 0;
    plist_t node = plist_dict_get_item(set, key);
    if (node != nullptr && plist_get_node_type(node) == PLIST_UINT) plist_get_uint_val(node, &value);
    return value;
}

}  // namespace

std::string locationFileName(std::string_view name) {
    std::string out;
    // Where each encoded character begins, so a shortened name never ends
    // inside an escape or a multi-byte character.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if ((c & 0xC0) != 0x80) starts.push_back(out.size());
        if (c == '%' || c == '/' || c == '\0' || (i == 0 && c == '.')) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    // An empty name would make a dot-file; a lone "%" is never produced
    // for any other name.
    if (out.empty()) out = "%";
    if (out.size() + std::strlen(kLocationSuffix) <= NAME_MAX) return out + kLocationSuffix;
    // Too long for the file system: the start of the encoded name, then
    // "%~" and the SHA-256 of the whole name. "%~" never occurs in an
    // encoded name (a "%" there always begins a hexadecimal escape), so the
    // result stays apart from every name that fits and from every other
    // long name.
    const QByteArray digest =
        QCryptographicHash::hash(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())),
                                 QCryptographicHash::Sha256)
            .toHex();
    const std::size_t room = NAME_MAX - std::strlen(kLocationSuffix) - 2 - static_cast<std::size_t>(digest.size());
    std::size_t cut = 0;
    for (std::size_t start : starts) {
        if (start > room) break;
        cut = start;
    }
    return out.substr(0, cut) + "%~" + digest.toStdString() + kLocationSuffix;
}

LocationChange::LocationChange(DriverControl& driver, SettingsFile& settings, std::mutex& locationLock,
                               platform::LocationProvider& provider, LocationChangeHooks hooks,
                               std::optional<std::string> lastLocation)
    : driver_(driver), settings_(settings), locationLock_(locationLock), provider_(provider),
      hooks_(std::move(hooks)),
      currentLocation_(lastLocation ? *lastLocation : provider.currentName().value_or("")) {}

std::string LocationChange::getCurrentLocation() const {
    std::lock_guard lock(currentMutex_);
    return currentLocation_;
}

void LocationChange::startWatch() {
    std::string error;
    if (!provider_.watch([this] { newLocationNotice(); }, error))
        logMessage("BRSDaemon: Error in location watch = %s\n", error.c_str());
    newLocationNotice();
}

void LocationChange::stopWatch() {
    stopped_ = true;
}

void LocationChange::newLocationNotice() {
    if (stopped_) return;
    std::optional<std::string> next = provider_.currentName();
    std::optional<std::vector<std::string>> names = provider_.setNames();
    if (!names) {
        // Without the location data nothing can be compared or cleaned.
        logMessage("BRSDaemon: Could not read the network locations\n");
        return;
    }
    // No current location (no active network connection, or a current set
    // that names none): the loaded rules stay, and so does the location
    // they belong to.
    if (!next) return;
    std::lock_guard lock(locationLock_);
    if (stopped_) return;
    cleanLocationsFolder(*names);
    std::string previous = getCurrentLocation();
    if (*next == previous) return;
    if (std::find(names->begin(), names->end(), previous) != names->end()) saveCurrent();
    if (plistfile::NodePtr file = readFile(*next)) load(file.get());
    notifyPane();
    logMessage("Location changed from %s to %s\n", previous.c_str(), next->c_str());
    {
        std::lock_guard current(currentMutex_);
        currentLocation_ = *next;
    }
    settings_.save([&](plist_t d) { plistfile::setString(d, settings::kLastLocation, *next); });
}

void LocationChange::cleanLocationsFolder(const std::vector<std::string>& names) {
    std::string folder = locationsFolder();
    std::error_code parentError;
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), parentError);
    if (mkdir(folder.c_str(), kLocationsFolderMode) == 0) {
        int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            giveToRoot(fd, users::groupIdNamed(users::kWheelGroup), folder);
            // The mode is set whatever the creation mask.
            fchmod(fd, kLocationsFolderMode);
            close(fd);
        }
        return;
    }
    if (errno != EEXIST) {
        logMessage("BRSDaemon: Could not create %s: %s\n", folder.c_str(), hv_strerror(errno).c_str());
        return;
    }
    std::set<std::string> keep;
    for (const std::string& n : names) keep.insert(locationFileName(n));
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (name[0] != '.' && keep.count(name) != 0) continue;
        std::error_code removeError;
        if (!std::filesystem::remove(entry.path(), removeError))
            logMessage("BRSDaemon: Couldn't delete file\n");
    }
    if (ec) logMessage("BRSDaemon: Could not read %s: %s\n", folder.c_str(), ec.message().c_str());
}

plistfile::NodePtr LocationChange::snapshot() {
    std::vector<std::vector<uint8_t>> rules;
    for (int selector : kRuleTables) {
        auto table = driver_.ruleTable(selector);
        if (!table) return nullptr;
        for (rule_entry rule : table->rules) {
            rule.next = rule.prev = 0;
            auto bytes = encodeRecord(rule);
            rules.emplace_back(bytes.begin(), bytes.end());
        }
    }
    auto apps = driver_.appTable();
    if (!apps) return nullptr;
    std::vector<std::vector<uint8_t>> appRules;
    for (const app_rule_entry& rule : appRulesFromListing(*apps)) {
        auto bytes = encodeRecord(rule);
        appRules.emplace_back(bytes.begin(), bytes.end());
    }
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, kRuleList, dataArray(rules));
    plist_dict_set_item(dict, kAppList, dataArray(appRules));
    for (const auto& [key, selector] : kPolicies)
        plist_dict_set_item(dict, key, plist_new_uint(static_cast<uint32_t>(driver_.getPolicy(selector))));
    for (const auto& [key, selector] : kAppPolicies)
        plist_dict_set_item(dict, key, plist_new_uint(static_cast<uint32_t>(driver_.getPolicy(selector))));
    return plistfile::NodePtr(dict);
}

void LocationChange::saveCurrent() {
    std::string name = getCurrentLocation();
    plistfile::NodePtr rules = snapshot();
    plistfile::Attributes rootWheel{0, users::groupIdNamed(users::kWheelGroup), 0600};
    if (!rules || !plistfile::writeAtomically(locationFile(name), rules.get(), rootWheel))
        logMessage("BRSDaemon: Could not save the rules of location %s\n", name.c_str());
}

plistfile::NodePtr LocationChange::readFile(const std::string& name) {
    std::string path = locationFile(name);
    bool exists = false;
    plistfile::NodePtr file = plistfile::readNode(path, &exists);
    if (!exists) return nullptr;
    if (file == nullptr || plist_get_node_type(file.get()) != PLIST_DICT) {
        logMessage("BRSDaemon: Location file %s is not a dictionary\n", path.c_str());
        return nullptr;
    }
    return file;
}

void LocationChange::load(plist_t file) {
    // The whole set goes to the driver at once, which puts it in place of
    // its own in one step: no packet meets part of it, filtering never
    // stops, and a daemon that dies meanwhile leaves the old set.
    std::vector<uint8_t> rules, appRules;
    forEachRecord(file, kRuleList, rule_entry::kSize, "BRSDaemon: Problem loading rule\n",
                  [&rules](std::span<const uint8_t> r) {
                      rules.insert(rules.end(), r.begin(), r.end());
                      return 0;
                  });
    forEachRecord(file, kAppList, app_rule_entry::kSize, "BRSDaemon: Problem loading app rule\n",
                  [&appRules](std::span<const uint8_t> r) {
                      appRules.insert(appRules.end(), r.begin(), r.end());
                      return 0;
                  });
    std::vector<std::pair<int, int32_t>> policies;
    std::vector<const char*> policyKeys;
    auto addPolicies = [&](const auto& table) {
        for (const auto& [key, selector] : table) {
            plist_t node = plist_dict_get_item(file, key);
            uint64_t value = 0;
            if (node != nullptr && plist_get_node_type(node) == PLIST_UINT) plist_get_uint_val(node, &value);
            if (node == nullptr || plist_get_node_type(node) == PLIST_UINT) {
                policies.emplace_back(selector, static_cast<int32_t>(value));
                policyKeys.push_back(key);
            } else {
                logMessage("BRSDaemon: Problem loading policy %s\n", key);
            }
        }
    };
    addPolicies(kAppPolicies);
    addPolicies(kPolicies);
    auto results = driver_.loadSet(policies, rules, appRules);
    if (!results) return;
    const std::size_t ruleEnd = policies.size() + rules.size() / rule_entry::kSize;
    for (std::size_t i = 0; i < results->size(); ++i) {
        if ((*results)[i] == kRuleDone) continue;
        if (i < policies.size()) logMessage("BRSDaemon: Problem loading policy %s\n", policyKeys[i]);
        else logMessage(i < ruleEnd ? "BRSDaemon: Problem loading rule\n" : "BRSDaemon: Problem loading app rule\n");
    }
}

std::optional<SetRefusal> LocationChange::replaceSet(const std::vector<std::vector<uint8_t>>& rules,
                                                    const std::vector<std::vector<uint8_t>>& appRules,
                                                    const std::vector<std::pair<int, int32_t>>& policies) {
    // The asking TCP input policy is not part of a location's file; a set
    // may name it, and it is loaded and restored alongside.
    std::optional<int32_t> ask;
    std::size_t askIndex = 0;
    std::vector<const char*> keys;
    for (std::size_t i = 0; i < policies.size(); ++i) {
        if (policies[i].first == SEL_TCP_ASK_IN) {
            ask = policies[i].second;
            askIndex = i;
            keys.push_back(nullptr);
            continue;
        }
        const char* key = nullptr;
        for (const auto& table : {std::span<const PolicyKey>(kPolicies), std::span<const PolicyKey>(kAppPolicies)})
            for (const auto& [name, selector] : table)
                if (selector == policies[i].first) key = name;
        if (key == nullptr) return SetRefusal{SetRefusal::Policy, i};
        keys.push_back(key);
    }
    std::lock_guard lock(locationLock_);
    plistfile::NodePtr before = snapshot();
    if (!before) return SetRefusal{SetRefusal::DriverUnreadable, 0};
    // Policies the set leaves out keep their values.
    plistfile::NodePtr set(plist_copy(before.get()));
    plist_dict_set_item(set.get(), kRuleList, dataArray(rules));
    plist_dict_set_item(set.get(), kAppList, dataArray(appRules));
    for (std::size_t i = 0; i < policies.size(); ++i)
        if (keys[i] != nullptr)
            plist_dict_set_item(set.get(), keys[i], plist_new_uint(static_cast<uint32_t>(policies[i].second)));
    const int32_t askBefore = driver_.getPolicy(SEL_TCP_ASK_IN);
    std::optional<SetRefusal> refusal;
    {
        // The driver takes the whole set in one step: filtering never stops.
        load(set.get());
        if (ask && (!driver_.setPolicy(SEL_TCP_ASK_IN, *ask) || driver_.getPolicy(SEL_TCP_ASK_IN) != *ask))
            refusal = SetRefusal{SetRefusal::Policy, askIndex};
        // What the driver holds now, item by item against the set.
        auto firstRefusal = [&]() -> std::optional<SetRefusal> {
            plistfile::NodePtr held = snapshot();
            if (!held) return SetRefusal{SetRefusal::DriverUnreadable, 0};
            if (auto rule = firstMissing(set.get(), held.get(), kRuleList, &ruleLineFields))
                return SetRefusal{SetRefusal::Rule, *rule};
            if (auto app = firstMissing(set.get(), held.get(), kAppList, &appRuleLineFields))
                return SetRefusal{SetRefusal::AppRule, *app};
            for (std::size_t i = 0; i < keys.size(); ++i)
                if (keys[i] != nullptr &&
                    policyValue(held.get(), keys[i]) != static_cast<uint32_t>(policies[i].second))
                    return SetRefusal{SetRefusal::Policy, i};
            return std::nullopt;
        };
        if (!refusal) refusal = firstRefusal();
        // Nothing of a refused set stays in the driver.
        if (refusal) {
            load(before.get());
            driver_.setPolicy(SEL_TCP_ASK_IN, askBefore);
        }
    }
    if (!refusal) notifyPane();
    return refusal;
}

void LocationChange::notifyPane() {
    if (!hooks_.paneRunning || !hooks_.paneRunning()) return;
    hvGuardedCall(hooks_.sendUpdateForNewLocation, hvLogDaemonException);
}

}  // namespace brs::daemon
