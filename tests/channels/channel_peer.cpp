// The other process of the channel tests. Prints "ready" once its services
// are registered, then one line per call its targets receive.
//   channel_peer serve-daemon <key> <delayMs>
//       registers BRSDaemonServerForStatusItem and BRSDaemonPNSServerForAlerter
//       on the daemon's registry (the status target waits delayMs in its
//       slow methods)
//   channel_peer client <key> <pnsService> <serviceName>
//       registers serviceName (BRSPrefsProtocol for the pane's names,
//       BRSAlerterProtocol for the others) through the name-server service,
//       as a client does
//   channel_peer call|call-answered <key> <service> <member> [argument...]
//       calls member of one of the daemon's services (or a user program's
//       call-back service) once and prints
//       "result <value>" (or "sent" for a one-way call, once the service
//       has handled it) or "error <name>"; data arguments are given in hex,
//       the others as text; call-answered asks for the answer to a one-way
//       call, so that its refusal is printed
#include <QtCore/QCoreApplication>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "brsalerterprotocol_adaptor.h"
#include "brsdaemonpnsprotocol_adaptor.h"
#include "brsdaemonprotocol_adaptor.h"
#include "brsdaemonstatusprotocol_adaptor.h"
#include "brsprefsprotocol_adaptor.h"
#include "brsstatusiteminprotocol_adaptor.h"
#include "hvcallbackservice.h"
#include "hvservice.h"
#include "hvservicelink.h"
#include "peer_targets.h"
#include "syslogger.h"

namespace {

void printLine(const QString& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int usage() {
    std::fprintf(stderr,
                 "usage: channel_peer serve-daemon <key> <delayMs>\n"
                 "       channel_peer client <key> <pnsService> <serviceName>\n"
                 "       channel_peer call|call-answered <key> <service> <member> [argument...]\n");
    return 2;
}

const QMetaObject& daemonProtocolOf(const std::string& service) {
    if (service == "BRSDaemonServerForStatusItem") return BRSDaemonStatusProtocolAdaptor::staticMetaObject;
    if (service.starts_with("BRSDaemonPNSServer")) return BRSDaemonPNSProtocolAdaptor::staticMetaObject;
    if (service.starts_with("BRSAlerter")) return BRSAlerterProtocolAdaptor::staticMetaObject;
    if (service.starts_with("BRSPrefsServerForDaemon")) return BRSPrefsProtocolAdaptor::staticMetaObject;
    if (service == "BRSStatusItemServerForDaemonPrefs") return BRSStatusItemInProtocolAdaptor::staticMetaObject;
    return BRSDaemonProtocolAdaptor::staticMetaObject;
}

// A reading member without arguments, which every caller may call: every
// daemon protocol has one.
QString waitingMemberOf(const HVProtocol& protocol) {
    for (const HVProtocolMethod& method : protocol.methods()) {
        if (!method.oneWay && method.parameterTypes.isEmpty() && method.member.startsWith(u"get")) {
            return method.member;
        }
    }
    return {};
}

// One call on a daemon service (or a user program's call-back service), as
// a client of another account makes it. answered: a one-way member is sent
// with the receiver's answer requested, so its refusal is printed.
int callOnce(const HVDaemonAuthorizer& authorizer, const std::vector<std::string>& args,
             bool answered) {
    const QMetaObject& protocolMeta = daemonProtocolOf(args[2]);
    const HVProtocol protocol(protocolMeta);
    const QString member = QString::fromStdString(args[3]);
    const HVProtocolMethod* method = protocol.method(member);
    if (method == nullptr) return usage();
    QVariantList arguments;
    for (std::size_t i = 4; i < args.size(); ++i) {
        const QByteArray text = QByteArray::fromStdString(args[i]);
        const qsizetype index = qsizetype(i - 4);
        if (index < method->parameterTypes.size() &&
            method->parameterTypes[index].id() == QMetaType::QByteArray) {
            arguments.append(QByteArray::fromHex(text));
        } else if (index < method->parameterTypes.size() &&
                   method->parameterTypes[index].id() == QMetaType::QString) {
            arguments.append(QString::fromUtf8(text));
        } else {
            arguments.append(QVariant::fromValue(text.toLongLong()));
        }
    }
    auto link = HVServiceLink::lookup(HVRegistry::daemonRegistry(), QString::fromStdString(args[2]),
                                      protocolMeta, authorizer);
    if (!link) {
        printLine(QStringLiteral("error not-found"));
        return 1;
    }
    hvGuardedCall(
        [&] {
            const QVariant result = link->invoke(member, arguments,
                                                 answered ? HVServiceLink::Delivery::AwaitAnswer
                                                          : HVServiceLink::Delivery::AsDeclared);
            const QString value = result.metaType().id() == QMetaType::QString
                                      ? result.toString()
                                      : QString::number(result.toLongLong());
            // Calls of one sender are handled in order: once a waiting call
            // returns, the one-way call before it has been handled too.
            if (method->oneWay && !answered) link->invoke(waitingMemberOf(protocol), {});
            printLine(method->oneWay ? QStringLiteral("sent") : QStringLiteral("result ") + value);
        },
        [](const HVChannelException& e) { printLine(QStringLiteral("error ") + e.name()); });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    brs::setLogIdentity("channel_peer");
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2) return usage();
    const HVDaemonAuthorizer authorizer(quint32(std::stoul(args[1], nullptr, 0)));
    if ((args[0] == "call" || args[0] == "call-answered") && args.size() >= 4)
        return callOnce(authorizer, args, args[0] == "call-answered");

    std::vector<std::unique_ptr<QObject>> targets;
    std::vector<std::unique_ptr<HVService>> services;
    if (args[0] == "serve-daemon" && args.size() == 3) {
        targets.push_back(std::make_unique<StatusTarget>(printLine, std::stoi(args[2])));
        services.push_back(HVService::registerService(
            HVRegistry::daemonRegistry(), QStringLiteral("BRSDaemonServerForStatusItem"),
            BRSDaemonStatusProtocolAdaptor::staticMetaObject, targets.back().get(), authorizer,
            HVRetryPolicy::single()));
        targets.push_back(std::make_unique<NameServerTarget>());
        services.push_back(HVService::registerService(
            HVRegistry::daemonRegistry(), QStringLiteral("BRSDaemonPNSServerForAlerter"),
            BRSDaemonPNSProtocolAdaptor::staticMetaObject, targets.back().get(), authorizer,
            HVRetryPolicy::single()));
    } else if (args[0] == "client" && args.size() == 4) {
        // The pane's names serve the pane's protocol, the others the alerter's.
        const bool pane = args[3].starts_with("BRSPrefs");
        if (pane) {
            targets.push_back(std::make_unique<PrefsTarget>(printLine));
        } else {
            targets.push_back(std::make_unique<AlerterTarget>(printLine));
        }
        services.push_back(hvRegisterCallbackService(
            QString::fromStdString(args[2]), QString::fromStdString(args[3]),
            pane ? BRSPrefsProtocolAdaptor::staticMetaObject
                 : BRSAlerterProtocolAdaptor::staticMetaObject,
            targets.back().get(), authorizer, HVRetryPolicy::single()));
    } else {
        return usage();
    }
    for (const auto& service : services) {
        if (!service) {
            printLine(QStringLiteral("failed"));
            return 1;
        }
    }
    printLine(QStringLiteral("ready"));
    return app.exec();
}
