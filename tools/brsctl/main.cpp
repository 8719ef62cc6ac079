// brsctl: the firewall from a terminal. A client of the daemon like the
// pane, over the daemon's bus with the same authentication; the daemon's
// access table decides what each caller may change.
#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <cstdio>
#include <cstring>

#include "brsctlcommands.h"
#include "brsctlerror.h"
#include "paths.h"

namespace {

void printUsage() {
    std::printf("usage: brsctl [--root R] COMMAND [ARGS]\n\ncommands:\n");
    for (const BRSCtlCommand& c : brsctlCommands()) std::printf("  %-10s %s\n", c.name, c.summary);
    std::printf("\nbrsctl COMMAND --help describes a command; brsctl --version prints the version.\n"
                "Exit status: 0 success (apply: nothing to change), 2 apply changed the\n"
                "configuration, 1 error.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // --root is handled and removed from argv before the command is looked at; it fails only when
    // no folder follows it.
    if (!brs::paths::takeRootArgument(argc, argv)) {
        std::fprintf(stderr, "brsctl: --root needs a folder\n");
        return 1;
    }
    // With no command at all, usage is printed and the status is 1; an explicit --help or -h
    // counts as success.
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        printUsage();
        return argc < 2 ? 1 : 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("brsctl %s\n", BRS_VERSION);
        return 0;
    }
    // QCoreApplication is built only once a command has to run, so --help and --version work
    // without it.
    QCoreApplication app(argc, argv);
    QStringList words = app.arguments().mid(1);
    const QString name = words.takeFirst();
    for (const BRSCtlCommand& command : brsctlCommands()) {
        if (name != QLatin1String(command.name)) continue;
        // A --help anywhere among the command's words prints that command's usage instead of
        // running it.
        if (words.contains(QStringLiteral("--help"))) {
            std::fputs(command.usage, stdout);
            return 0;
        }
        // Every BRSCtlError, whether from parsing the arguments or from the command itself, ends
        // here: its message goes to standard error and its status becomes the exit status.
        try {
            BRSCtlArgs args(name, words);
            return command.run(args);
        } catch (const BRSCtlError& error) {
            std::fprintf(stderr, "%s\n", qPrintable(error.message));
            return error.status;
        }
    }
    std::fprintf(stderr, "brsctl: unknown command \"%s\" (see brsctl --help)\n", qPrintable(name));
    return 1;
}
