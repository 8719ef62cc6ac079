/*
 * Consumes a subcommand's words from the one list they share. flag and option remove their matches
 * wherever they stand, next and required pop words from the front, rest drains the list, and
 * finish rejects anything left over. Every usage failure goes through brsctlUsageError, which
 * throws, so none of these calls returns after a usage error.
 */
#include "brsctlargs.h"

#include "brsctlerror.h"

void brsctlUsageError(const QString& command, const QString& text) {
    // For example, command "rules list" with text "unknown option --x" gives "brsctl rules list:
    // unknown option --x (see brsctl rules list --help)".
    throw BRSCtlError{QStringLiteral("brsctl %1: %2 (see brsctl %1 --help)").arg(command, text), 1};
}

// Only the first match is removed; a repeated flag stays in the list, and finish then rejects it.
bool BRSCtlArgs::flag(const char* name, const char* shortName) {
    for (qsizetype i = 0; i < words_.size(); ++i) {
        if (words_[i] == QLatin1String(name) || (shortName && words_[i] == QLatin1String(shortName))) {
            words_.removeAt(i);
            return true;
        }
    }
    return false;
}

// The long name also matches as --name=VALUE, but the short name only as a separate word. The next
// word is taken as the value even if it starts with a dash.
std::optional<QString> BRSCtlArgs::option(const char* name, const char* shortName) {
    for (qsizetype i = 0; i < words_.size(); ++i) {
        if (words_[i] == QLatin1String(name) || (shortName && words_[i] == QLatin1String(shortName))) {
            if (i + 1 >= words_.size()) brsctlUsageError(command_, QStringLiteral("%1 needs a value").arg(words_[i]));
            QString value = words_[i + 1];
            words_.remove(i, 2);
            return value;
        }
        const QString prefix = QLatin1String(name) + u'=';
        if (words_[i].startsWith(prefix)) {
            QString value = words_[i].mid(prefix.size());
            words_.removeAt(i);
            return value;
        }
    }
    return std::nullopt;
}

std::optional<QString> BRSCtlArgs::next() {
    if (words_.isEmpty()) return std::nullopt;
    return words_.takeFirst();
}

QString BRSCtlArgs::required(const char* what) {
    std::optional<QString> word = next();
    if (!word) brsctlUsageError(command_, QStringLiteral("missing %1").arg(QLatin1String(what)));
    return *word;
}

QString BRSCtlArgs::rest() {
    QString text = words_.join(u' ');
    words_.clear();
    return text;
}

void BRSCtlArgs::finish() const {
    if (words_.isEmpty()) return;
    brsctlUsageError(command_, words_.first().startsWith(u'-')
                                   ? QStringLiteral("unknown option %1").arg(words_.first())
                                   : QStringLiteral("unexpected word \"%1\"").arg(words_.first()));
}
