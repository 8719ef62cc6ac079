// The daemon protocol's log flush settings. They run on the pane's listener
// thread, where the flush timer lives.
#include "logflush.h"
#include "machmessenger.h"
#include "machmessengerservice.h"

namespace brs::daemon {

// The reply is empty when the flusher has no date; otherwise it has one element holding the
// seconds as a double.
QList<double> MachMessengerService::getLogFlushDate() {
    QList<double> date;
    // The lambda fills a local that is read right after, so onPaneThread has to finish running it
    // before it returns.
    messenger_.onPaneThread([&] {
        if (auto seconds = messenger_.logFlusher().getLogFlushDate()) date.append(static_cast<double>(*seconds));
    });
    return date;
}

uchar MachMessengerService::getExportOnLogFlush() {
    uchar on = 0;
    messenger_.onPaneThread([&] { on = static_cast<uchar>(messenger_.logFlusher().getExportOnLogFlush()); });
    return on;
}

uchar MachMessengerService::getLogFlushMode() {
    uchar mode = 0;
    messenger_.onPaneThread([&] { mode = messenger_.logFlusher().getLogFlushMode(); });
    return mode;
}

void MachMessengerService::setExportOnLogFlush(uchar on) {
    // Capturing on by reference relies on the same wait as the getters above.
    messenger_.onPaneThread([&] { messenger_.logFlusher().setExportOnLogFlush(static_cast<char>(on)); });
}

void MachMessengerService::setLogFlushMode(uchar mode) {
    messenger_.onPaneThread([&] { messenger_.logFlusher().setLogFlushMode(mode); });
}

}  // namespace brs::daemon
