// brs_netpeer connect ADDRESS PORT TIMEOUT_MS [undumpable]: one TCP
// connection attempt (IPv4 or IPv6) from wherever it runs; prints
// "connected", "refused", "timed out" or "failed". With undumpable it first
// makes itself undumpable (its /proc folder then belongs to root). The
// netfilter tests copy it under several names to stand for different
// programs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    bool undumpable = argc == 6 && std::strcmp(argv[5], "undumpable") == 0;
    if ((argc != 5 && !undumpable) || std::strcmp(argv[1], "connect") != 0) {
        std::fprintf(stderr, "usage: brs_netpeer connect ADDRESS PORT TIMEOUT_MS [undumpable]\n");
        return 2;
    }
    if (undumpable && prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return 1;
    sockaddr_storage to{};
    socklen_t length = 0;
    auto port = htons(static_cast<uint16_t>(std::atoi(argv[3])));
    auto* to4 = reinterpret_cast<sockaddr_in*>(&to);
    auto* to6 = reinterpret_cast<sockaddr_in6*>(&to);
    if (inet_pton(AF_INET, argv[2], &to4->sin_addr) == 1) {
        to4->sin_family = AF_INET;
        to4->sin_port = port;
        length = sizeof *to4;
    } else if (inet_pton(AF_INET6, argv[2], &to6->sin6_addr) == 1) {
        to6->sin6_family = AF_INET6;
        to6->sin6_port = port;
        length = sizeof *to6;
    } else {
        return 2;
    }
    int fd = socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return 1;
    const char* result = "failed";
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), length) == 0) {
        result = "connected";
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int n = poll(&p, 1, std::atoi(argv[4]));
        int error = 0;
        socklen_t len = sizeof error;
        if (n == 0)
            result = "timed out";
        else if (n > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0)
            result = error == 0 ? "connected" : error == ECONNREFUSED ? "refused" : "failed";
    } else if (errno == ECONNREFUSED) {
        result = "refused";
    }
    std::printf("%s\n", result);
    close(fd);
    return 0;
}
