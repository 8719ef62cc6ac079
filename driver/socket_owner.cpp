#include "socket_owner.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "records/byteorder.h"
#include "syslogger.h"

namespace brs::driver {
namespace {

constexpr std::size_t kMaxFlows = 4096;

std::array<uint8_t, 16> addressBytes(const Packet& p, bool source) {
    if (p.ipv6) return source ? p.src_addr6 : p.dst_addr6;
    std::array<uint8_t, 16> out{};
    be::put32(out.data(), source ? p.src_addr : p.dst_addr);
    return out;
}

}  // namespace

SocketOwners::SocketOwners(std::function<void()> refreshed) : processes_(std::move(refreshed)) {
    diagSocket_ = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (diagSocket_ < 0)
        logMessage("BRSDriver: Socket diagnostics are not available; sockets' programs cannot be named\n");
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
    if (diagSocket_ < 0) return std::nullopt;
    auto local = addressBytes(p, !p.inbound);
    auto remote = addressBytes(p, p.inbound);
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
    message.request.sdiag_family = p.ipv6 ? AF_INET6 : AF_INET;
    message.request.sdiag_protocol = p.protocol == Protocol::tcp ? IPPROTO_TCP : IPPROTO_UDP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = htons(localPort);
    message.request.id.idiag_dport = htons(remotePort);
    // The addresses in network order, as the packet carries them.
    std::memcpy(message.request.id.idiag_src, local.data(), p.ipv6 ? 16 : 4);
    std::memcpy(message.request.id.idiag_dst, remote.data(), p.ipv6 ? 16 : 4);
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

OwnerAnswer SocketOwners::ownerOf(const Packet& p, std::optional<uint32_t> queuedUid, bool lastTry) {
    FlowKey key{static_cast<int>(p.protocol), p.ipv6, addressBytes(p, !p.inbound),
                p.inbound ? p.dst_port : p.src_port, addressBytes(p, p.inbound),
                p.inbound ? p.src_port : p.dst_port};
    auto now = std::chrono::steady_clock::now();
    auto it = flows_.find(key);
    if (it == flows_.end() || it->second.until <= now) {
        if (flows_.size() >= kMaxFlows)
            std::erase_if(flows_, [&](const auto& kv) { return kv.second.until <= now; });
        if (flows_.size() >= kMaxFlows) flows_.clear();
        Remembered r{std::nullopt, std::nullopt, now + kRemember};
        if (p.protocol != Protocol::icmp) {
            r.diag = diagnose(p, false);
            if (!r.diag && p.protocol == Protocol::udp) r.diag = diagnose(p, true);
            if (r.diag && r.diag->inode == 0) r.diag.reset();
        }
        it = flows_.insert_or_assign(key, r).first;
    }
    Remembered& flow = it->second;
    if (flow.owner) return {OwnerAnswer::Kind::known, *flow.owner};
    if (!flow.diag) {
        // No socket the diagnostics know; the queue's uid says there is one
        // all the same (a ping or raw socket): its program cannot be named.
        if (!queuedUid) return {};
        flow.owner = SocketOwner{*queuedUid, {}};
        return {OwnerAnswer::Kind::known, *flow.owner};
    }
    std::string exe;
    auto found = processes_.find(flow.diag->inode, exe);
    if (found == ProcessSockets::Found::notYet && !lastTry) return {OwnerAnswer::Kind::pending, {}};
    flow.owner = SocketOwner{queuedUid.value_or(flow.diag->uid),
                             found == ProcessSockets::Found::named ? exe : std::string()};
    return {OwnerAnswer::Kind::known, *flow.owner};
}

}  // namespace brs::driver
