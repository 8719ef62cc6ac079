// One logging function per program. At the real root messages go to
// syslog(3) at notice level; under any other root each message is one
// RFC 3164 datagram to the Unix socket <root>/dev/log, where the demo and
// the tests listen and read every message exactly.
#pragma once

#include <string_view>

namespace brs {

// The tag the datagrams carry ("BRSDaemon", "BRSDriver", ...). Call once
// at start; the default is the program's short name.
void setLogIdentity(std::string_view ident);

// printf-style; the text is logged as formatted (one trailing line feed is
// dropped, as syslog does). Never fails visibly: a message that cannot be
// delivered is written to standard error instead.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace brs
