#include "socket_owner.h"

#include <dirent.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "paths.h"
#include "syslogger.h"

namespace brs::driver {
namespace {

constexpr std::size_t kMaxFlows = 4096;

std::string readLink(const std::string& path) {
    char buf[4096];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Executables inside the root are named by their system path, as the
// application rules name them; others keep their real path.
std::string systemPathOf(std::string exe) {
    if (paths::isRealRoot()) return exe;
    std::string prefix = paths::root() + "/";
    if (exe.compare(0, prefix.size(), prefix) == 0) exe.erase(0, prefix.size() - 1);
    return exe;
}

bool isNumber(const char* s) {
    if (*s == 0) return false;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9') return false;
    }
    return true;
}

}  // namespace

SocketOwners::SocketOwners() {
    diagSocket_ = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diagSocket_ < 0)
        logMessage(
            "BRSDriver: Socket diagnostics are not available; application rules see no owners\n");
    timeval timeout{1, 0};
    if (diagSocket_ >= 0)
        ::setsockopt(diagSocket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

SocketOwners::~SocketOwners() {
    if (diagSocket_ >= 0) ::close(diagSocket_);
}

// One exact look-up of a socket by its four-tuple. For TCP the request's
// source is the socket's local end; UDP's look-up reads the two ends the
// other way round, so the caller tries both orders.
std::optional<SocketOwners::Diag> SocketOwners::diagnose(const Packet& p, bool swapped) {
    uint32_t local = p.inbound ? p.dst_addr : p.src_addr;
    uint32_t remote = p.inbound ? p.src_addr : p.dst_addr;
    uint16_t localPort = p.inbound ? p.dst_port : p.src_port;
    uint16_t remotePort = p.inbound ? p.src_port : p.dst_port;
    if (swapped) {
        std::swap(local, remote);
        std::swap(localPort, remotePort);
    }
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = p.protocol == Protocol::tcp ? IPPROTO_TCP : IPPROTO_UDP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = htons(localPort);
    message.request.id.idiag_dport = htons(remotePort);
    message.request.id.idiag_src[0] = htonl(local);
    message.request.id.idiag_dst[0] = htonl(remote);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diagSocket_, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) < 0) {
        return std::nullopt;
    }
    alignas(nlmsghdr) char buf[8192];
    ssize_t n = ::recv(diagSocket_, buf, sizeof buf, 0);
    if (n <= 0) return std::nullopt;
    auto* h = reinterpret_cast<nlmsghdr*>(buf);
    std::optional<Diag> found;
    for (auto left = static_cast<unsigned>(n); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
            h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg))) {
            auto* m = static_cast<inet_diag_msg*>(NLMSG_DATA(h));
            found = Diag{m->idiag_uid, m->idiag_inode};
        }
    }
    return found;
}

// The executable of a process of the user that holds the socket. The
// processes' descriptors are read once per unknown socket and every socket
// seen on the way is remembered.
std::optional<std::string> SocketOwners::executableOf(uint32_t inode, uint32_t uid) {
    if (auto it = executables_.find(inode); it != executables_.end()) return it->second;
    if (executables_.size() > kMaxFlows) executables_.clear();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return std::nullopt;
    std::optional<std::string> result;
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    while (dirent* d = ::readdir(proc)) {
        if (!isNumber(d->d_name)) continue;
        std::string dir = std::string("/proc/") + d->d_name;
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0 || st.st_uid != uid) continue;
        DIR* fds = ::opendir((dir + "/fd").c_str());
        if (fds == nullptr) continue;
        while (dirent* f = ::readdir(fds)) {
            if (!isNumber(f->d_name)) continue;
            if (readLink(dir + "/fd/" + f->d_name) == wanted) {
                std::string exe = systemPathOf(readLink(dir + "/exe"));
                if (!exe.empty() && exe.size() <= 1024) result = exe;
                break;
            }
        }
        ::closedir(fds);
        if (result) break;
    }
    ::closedir(proc);
    if (result) executables_[inode] = *result;
    return result;
}

std::optional<SocketOwner> SocketOwners::ownerOf(const Packet& p) {
    if (p.protocol == Protocol::icmp || diagSocket_ < 0) return std::nullopt;
    FlowKey key{static_cast<int>(p.protocol), p.inbound ? p.dst_addr : p.src_addr,
                p.inbound ? p.dst_port : p.src_port, p.inbound ? p.src_addr : p.dst_addr,
                p.inbound ? p.src_port : p.dst_port};
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (auto it = flows_.find(key); it != flows_.end() && it->second.until > now)
        return it->second.owner;
    if (flows_.size() >= kMaxFlows)
        std::erase_if(flows_, [&](const auto& kv) { return kv.second.until <= now; });
    if (flows_.size() >= kMaxFlows) flows_.clear();

    auto diag = diagnose(p, false);
    if (!diag && p.protocol == Protocol::udp) diag = diagnose(p, true);
    std::optional<SocketOwner> owner;
    if (diag && diag->inode != 0) {
        if (auto exe = executableOf(diag->inode, diag->uid)) owner = SocketOwner{diag->uid, *exe};
    }
    flows_[key] = {owner, now + kRemember};
    return owner;
}

}  // namespace brs::driver
