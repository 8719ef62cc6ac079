// One logging function per program. At the real root messages go to
// syslog(3) at notice level; under any other root each message is one
// RFC 3164 datagram to the Unix socket <root>/dev/log, where the demo and
// the tests listen and read every message exactly.
#pragma once

#include <string>
#include <string_view>

namespace brs {

// The tag the datagrams carry ("BRSDaemon", "BRSDriver", ...). Call once
// at start; the default is the program's short name.
void setLogIdentity(std::string_view ident);

// printf-style; the text is logged as formatted (one trailing line feed is
// dropped, as syslog does). Never fails visibly: a message that cannot be
// delivered is written to standard error instead.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The receiving end, for the demo and the tests.
// Binds a datagram socket at realPath (its folder made, an old socket
// removed, mode 0666); -1 with errno set on failure.
int bindLogSocket(const std::string& realPath);

// One datagram "<PRI>Mmm dd hh:mm:ss ident[pid]: text" split into its tag
// and its text; a datagram of any other form is all text.
struct LogDatagram {
    std::string ident;
    std::string text;
};
LogDatagram parseLogDatagram(std::string_view datagram);

}  // namespace brs
