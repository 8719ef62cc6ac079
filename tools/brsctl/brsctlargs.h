// A subcommand's words: its options (flags, "--name VALUE", "-n VALUE")
// taken out by name, the rest read in order. An option or word the
// subcommand did not take is an error ("brsctl rules list: unknown option
// --x"), so a typing slip never runs something else.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

class BRSCtlArgs {
public:
    BRSCtlArgs(QString command, QStringList words) : command_(std::move(command)), words_(std::move(words)) {}

    const QString& command() const { return command_; }
    // Takes a flag ("--json", "-f") wherever it stands.
    bool flag(const char* name, const char* shortName = nullptr);
    // Takes "--name VALUE" (or "-s VALUE"); nullopt when absent.
    std::optional<QString> option(const char* name, const char* shortName = nullptr);
    // The next word in order; nullopt when none is left.
    std::optional<QString> next();
    // The next word, which must be there (what names it in the error).
    QString required(const char* what);
    // Everything left, joined by spaces (a rule line typed unquoted).
    QString rest();
    // After the subcommand took what it knows: nothing may be left.
    void finish() const;

private:
    QString command_;
    QStringList words_;
};

// "brsctl COMMAND: TEXT" as an error.
[[noreturn]] void brsctlUsageError(const QString& command, const QString& text);
