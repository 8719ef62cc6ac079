/*
 * Runs the file helper's command-line options in order against one shared BRSFileRemover, finding
 * each option by exact name in a fixed table. Remover methods and the login-item and cache updates
 * always report success, while the rc and system-preference edits can fail. The first unknown or
 * failing option stops the run with status 1, so later options are never run.
 */
#include "dispatch.h"

#include <functional>

#include "removal.h"
#include "syslogger.h"
#include "systemfileedits.h"

namespace brs::filehelper {
namespace {

struct Option {
    const char* name;
    // False stops the tool with status 1 after logging failure.
    std::function<bool(BRSFileRemover&)> run;
    const char* failure = nullptr;
};

// Adapts a void remover method to the table's bool signature, and always reports success.
template <void (BRSFileRemover::*Method)()>
bool call(BRSFileRemover& remover) {
    (remover.*Method)();
    return true;
}

const std::vector<Option>& optionTable() {
    static const std::vector<Option> table = {
        {"-removeold", call<&BRSFileRemover::removeOldVersion>},
        {"-basicremove", call<&BRSFileRemover::doBasicRemove>},
        {"-fullremove", call<&BRSFileRemover::doFullRemove>},
        {"-addrc", [](BRSFileRemover&) { return editRC(); },
         "brsfilehelper: Failed to edit rc file\n"},
        {"-modsyspref", [](BRSFileRemover&) { return modifySystemPrefs(); },
         "brsfilehelper: Failed to edit sys prefs\n"},
        {"-modlogin", [](BRSFileRemover&) { return modifyLoginItems(true), true; }},
        {"-cleanlogin", [](BRSFileRemover&) { return modifyLoginItems(false), true; }},
        {"-updatecaches", [](BRSFileRemover&) { return updateCaches(), true; }},
        {"-quitalerter", call<&BRSFileRemover::quitAlerter>},
    };
    return table;
}

}  // namespace

int runOptions(const std::vector<std::string>& options) {
    if (options.empty()) {
        logMessage("brsfilehelper: Not enough args\n");
        return 1;
    }
    BRSFileRemover remover;
    for (const std::string& given : options) {
        const Option* option = nullptr;
        // The whole table is scanned for each option, and if two entries shared a name the last
        // one would win.
        for (const Option& o : optionTable()) {
            if (given == o.name) option = &o;
        }
        if (option == nullptr) {
            logMessage("brsfilehelper: Unknown arg\n");
            return 1;
        }
        // Every entry that can return false carries a failure message, so the text logged here is
        // always set.
        if (!option->run(remover)) {
            logMessage("%s", option->failure);
            return 1;
        }
    }
    return 0;
}

}  // namespace brs::filehelper
