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

SocketOwners::SocketOwners(ProcessSockets& processes) : processes_(processes) {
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

// A ping socket sends echo requests and gets their replies, with its port
// as their identifier; a raw socket that sends echo requests (ping of
// old) has no identifier, and is named only when it is the one raw ICMP
// socket of the sending uid. Everything else (the kernel's own replies and
// errors, what others send) has no such socket.
std::optional<SocketOwners::Diag> SocketOwners::portless(const Packet& p, std::optional<uint32_t> queuedUid,
                                                         std::optional<uint64_t>& askedAt, bool& pending) {
    pending = false;
    if (!p.icmpEcho) return std::nullopt;
    const uint16_t request = p.ipv6 ? 128 : 8, reply = p.ipv6 ? 129 : 0;
    if (p.src_port != (p.inbound ? reply : request)) return std::nullopt;
    std::optional<ProcessSockets::PortlessQuery> queries[2] = {
        ProcessSockets::PortlessQuery{p.ipv6, false, p.icmp_ident, std::nullopt}, std::nullopt};
    if (!p.inbound && queuedUid) {
        queries[1] = ProcessSockets::PortlessQuery{
            p.ipv6, true, static_cast<uint16_t>(p.ipv6 ? IPPROTO_ICMPV6 : IPPROTO_ICMP), queuedUid};
    }
    for (const auto& query : queries) {
        if (!query) continue;
        ProcessSockets::PortlessSocket socket{};
        switch (processes_.findPortless(*query, socket, askedAt)) {
            case ProcessSockets::Found::named:
                return Diag{socket.uid, socket.inode};
            case ProcessSockets::Found::notYet:
                pending = true;
                return std::nullopt;
            case ProcessSockets::Found::unnamed:
                break;
        }
    }
    return std::nullopt;
}

OwnerAnswer SocketOwners::ownerOf(const Packet& p, std::optional<uint32_t> queuedUid) {
    // ICMP has no ports: an echo's identifier tells ping sockets apart.
    uint16_t icmpIdent = p.icmpEcho ? p.icmp_ident : 0;
    FlowKey key{static_cast<int>(p.protocol), p.ipv6, addressBytes(p, !p.inbound),
                p.inbound ? p.dst_port : p.src_port, addressBytes(p, p.inbound),
                p.protocol == Protocol::icmp ? icmpIdent : p.inbound ? p.src_port : p.dst_port};
    auto now = std::chrono::steady_clock::now();
    auto it = flows_.find(key);
    if (it == flows_.end() || it->second.until <= now) {
        if (flows_.size() >= kMaxFlows)
            std::erase_if(flows_, [&](const auto& kv) { return kv.second.until <= now; });
        if (flows_.size() >= kMaxFlows) flows_.clear();
        Remembered r{std::nullopt, std::nullopt, std::nullopt, now + kRemember};
        if (p.protocol != Protocol::icmp) {
            r.diag = diagnose(p, false);
            if (!r.diag && p.protocol == Protocol::udp) r.diag = diagnose(p, true);
            if (r.diag && r.diag->inode == 0) r.diag.reset();
        }
        it = flows_.insert_or_assign(key, r).first;
    }
    Remembered& flow = it->second;
    if (flow.owner) return {OwnerAnswer::Kind::known, *flow.owner};
    if (!flow.diag && p.protocol == Protocol::icmp) {
        bool pending = false;
        flow.diag = portless(p, queuedUid, flow.portlessAsked, pending);
        if (pending) return {OwnerAnswer::Kind::pending, {}};
    }
    if (!flow.diag) {
        // No socket the diagnostics know; the queue's uid says there is one
        // all the same (a ping or raw socket): its program cannot be named.
        if (!queuedUid) return {};
        flow.owner = SocketOwner{*queuedUid, {}};
        return {OwnerAnswer::Kind::known, *flow.owner};
    }
    std::string exe;
    auto found = processes_.find(flow.diag->inode, exe);
    if (found == ProcessSockets::Found::notYet) return {OwnerAnswer::Kind::pending, {}};
    flow.owner = SocketOwner{queuedUid.value_or(flow.diag->uid),
                             found == ProcessSockets::Found::named ? exe : std::string()};
    return {OwnerAnswer::Kind::known, *flow.owner};
}

}  // namespace brs::driver
