// brs_netpeer connect ADDRESS PORT TIMEOUT_MS [undumpable]: one TCP
// connection attempt (IPv4 or IPv6) from wherever it runs; prints
// "connected", "refused", "timed out" or "failed". With undumpable it first
// makes itself undumpable (its /proc folder then belongs to root).
//
// brs_netpeer ping ADDRESS TIMEOUT_MS [raw]: one ICMP (ICMPv6) echo request
// from an unprivileged ping socket (a raw socket with raw) and its reply;
// prints "replied", "timed out" or "failed".
//
// brs_netpeer udp ADDRESS PORT FROM_PORT COUNT: COUNT datagrams 200 ms
// apart from a UDP socket bound to FROM_PORT and connected to ADDRESS:PORT
// (IPv4), which stays open 300 ms after the last; prints "sent" or
// "failed".
//
// brs_netpeer stream ADDRESS PORT MILLISECONDS: bursts of 16 UDP datagrams
// (IPv4) 2 ms apart for that long, the steady traffic a queue decides while
// other packets wait; prints "sent" or "failed".
//
// The netfilter tests copy it under several names to stand for different
// programs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

socklen_t parseAddress(const char* text, uint16_t port, sockaddr_storage& to) {
    auto* to4 = reinterpret_cast<sockaddr_in*>(&to);
    auto* to6 = reinterpret_cast<sockaddr_in6*>(&to);
    if (inet_pton(AF_INET, text, &to4->sin_addr) == 1) {
        to4->sin_family = AF_INET;
        to4->sin_port = htons(port);
        return sizeof *to4;
    }
    if (inet_pton(AF_INET6, text, &to6->sin6_addr) == 1) {
        to6->sin6_family = AF_INET6;
        to6->sin6_port = htons(port);
        return sizeof *to6;
    }
    return 0;
}

const char* connectOnce(const sockaddr_storage& to, socklen_t length, int timeoutMs) {
    int fd = socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return "failed";
    const char* result = "failed";
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), length) == 0) {
        result = "connected";
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int n = poll(&p, 1, timeoutMs);
        int error = 0;
        socklen_t len = sizeof error;
        if (n == 0)
            result = "timed out";
        else if (n > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0)
            result = error == 0 ? "connected" : error == ECONNREFUSED ? "refused" : "failed";
    } else if (errno == ECONNREFUSED) {
        result = "refused";
    }
    close(fd);
    return result;
}

uint16_t checksum(const uint8_t* data, std::size_t size) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (size % 2) sum += static_cast<uint32_t>(data[size - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

const char* pingOnce(const sockaddr_storage& to, socklen_t length, int timeoutMs, bool raw) {
    bool v6 = to.ss_family == AF_INET6;
    int fd = socket(to.ss_family, raw ? SOCK_RAW : SOCK_DGRAM, v6 ? IPPROTO_ICMPV6 : IPPROTO_ICMP);
    if (fd < 0) return "failed";
    const uint8_t request = v6 ? 128 : 8, reply = v6 ? 129 : 0;
    // A ping socket puts its own port into the identifier; a raw socket
    // sends the header as written (the kernel sums ICMPv6 itself).
    const uint16_t ident = static_cast<uint16_t>(getpid());
    uint8_t message[16] = {request, 0, 0, 0, static_cast<uint8_t>(ident >> 8), static_cast<uint8_t>(ident), 0, 1,
                           'b', 'r', 's', 'p', 'i', 'n', 'g', 0};
    if (raw && !v6) {
        uint16_t sum = checksum(message, sizeof message);
        message[2] = static_cast<uint8_t>(sum >> 8);
        message[3] = static_cast<uint8_t>(sum);
    }
    const char* result = "failed";
    if (sendto(fd, message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&to), length) == sizeof message) {
        result = "timed out";
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            uint8_t in[1500];
            ssize_t n = recv(fd, in, sizeof in, 0);
            if (n < 0) {
                result = "failed";
                break;
            }
            // IPv4 raw sockets see the IP header first.
            std::size_t at = raw && !v6 ? static_cast<std::size_t>(in[0] & 0x0F) * 4 : 0;
            if (static_cast<std::size_t>(n) >= at + 8 && in[at] == reply &&
                (!raw || (in[at + 4] == message[4] && in[at + 5] == message[5]))) {
                result = "replied";
                break;
            }
        }
    }
    close(fd);
    return result;
}

const char* sendDatagrams(const sockaddr_storage& to, socklen_t length, uint16_t fromPort, int count) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0 || to.ss_family != AF_INET) return "failed";
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_port = htons(fromPort);
    const char* result = "failed";
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
        connect(fd, reinterpret_cast<const sockaddr*>(&to), length) == 0) {
        result = "sent";
        for (int i = 0; i < count; ++i) {
            if (i > 0) usleep(200000);
            if (send(fd, "brs", 3, 0) != 3) result = "failed";
        }
        usleep(300000);
    }
    close(fd);
    return result;
}

const char* streamDatagrams(const sockaddr_storage& to, socklen_t length, int milliseconds) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0 || to.ss_family != AF_INET) return "failed";
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    const char* result = "sent";
    while (std::chrono::steady_clock::now() < until) {
        for (int i = 0; i < 16; ++i) {
            if (sendto(fd, "brs", 3, 0, reinterpret_cast<const sockaddr*>(&to), length) != 3) result = "failed";
        }
        usleep(2000);
    }
    close(fd);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    bool connectMode = argc >= 5 && std::strcmp(argv[1], "connect") == 0;
    bool pingMode = argc >= 4 && std::strcmp(argv[1], "ping") == 0;
    if (argc == 6 && std::strcmp(argv[1], "udp") == 0) {
        sockaddr_storage to{};
        socklen_t length = parseAddress(argv[2], static_cast<uint16_t>(std::atoi(argv[3])), to);
        if (length == 0) return 2;
        std::printf("%s\n", sendDatagrams(to, length, static_cast<uint16_t>(std::atoi(argv[4])), std::atoi(argv[5])));
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "stream") == 0) {
        sockaddr_storage to{};
        socklen_t length = parseAddress(argv[2], static_cast<uint16_t>(std::atoi(argv[3])), to);
        if (length == 0) return 2;
        std::printf("%s\n", streamDatagrams(to, length, std::atoi(argv[4])));
        return 0;
    }
    bool undumpable = connectMode && argc == 6 && std::strcmp(argv[5], "undumpable") == 0;
    bool raw = pingMode && argc == 5 && std::strcmp(argv[4], "raw") == 0;
    if (!((connectMode && (argc == 5 || undumpable)) || (pingMode && (argc == 4 || raw)))) {
        std::fprintf(stderr,
                     "usage: brs_netpeer connect ADDRESS PORT TIMEOUT_MS [undumpable]\n"
                     "       brs_netpeer ping ADDRESS TIMEOUT_MS [raw]\n"
                     "       brs_netpeer udp ADDRESS PORT FROM_PORT COUNT\n"
                     "       brs_netpeer stream ADDRESS PORT MILLISECONDS\n");
        return 2;
    }
    if (undumpable && prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return 1;
    sockaddr_storage to{};
    socklen_t length = parseAddress(argv[2], connectMode ? static_cast<uint16_t>(std::atoi(argv[3])) : 0, to);
    if (length == 0) return 2;
    std::printf("%s\n", connectMode ? connectOnce(to, length, std::atoi(argv[4]))
                                    : pingOnce(to, length, std::atoi(argv[3]), raw));
    return 0;
}
