// brs_netpeer connect ADDRESS PORT TIMEOUT_MS: one TCP connection attempt
// from wherever it runs; prints "connected", "refused", "timed out" or
// "failed". The netfilter tests copy it under several names to stand for
// different programs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 5 || std::strcmp(argv[1], "connect") != 0) {
        std::fprintf(stderr, "usage: brs_netpeer connect ADDRESS PORT TIMEOUT_MS\n");
        return 2;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(std::atoi(argv[3])));
    if (inet_pton(AF_INET, argv[2], &to.sin_addr) != 1) return 2;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return 1;
    const char* result = "failed";
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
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
