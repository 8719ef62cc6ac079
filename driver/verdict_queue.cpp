#include "verdict_queue.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/netfilter.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

extern "C" {
#include <libnetfilter_queue/libnetfilter_queue.h>
}

#include "driver_text.h"
#include "netfilter_rules.h"
#include "packet_parser.h"
#include "syslogger.h"

namespace brs::driver {
namespace {

// Only the headers are copied to the driver.
constexpr uint32_t kCopyRange = 256;
// Room for a burst of new connections at every queue.
constexpr uint32_t kQueueLength = 4096;
constexpr int kLocalIn = 1, kLocalOut = 3;  // NF_INET_LOCAL_IN, NF_INET_LOCAL_OUT

// Said once per driver, whichever queue meets them first.
std::atomic<bool> ipv6Logged{false};
std::atomic<uint64_t> unreadable{0};
std::atomic<uint64_t> unnamedInTime{0};

void closePipe(int (&fd)[2]) {
    for (int& f : fd) {
        if (f >= 0) ::close(f);
        f = -1;
    }
}

void drain(int fd) {
    char buf[64];
    while (::read(fd, buf, sizeof buf) > 0) {
    }
}

}  // namespace

VerdictQueue::VerdictQueue(FilterEngine& engine, ProcessSockets& processes,
                           const std::atomic<uint32_t>& generation, uint16_t number,
                           std::chrono::milliseconds ownerWait)
    : engine_(engine), generation_(generation), number_(number), ownerWait_(ownerWait), owners_(processes) {
    // The pipes live as long as the queue: the walks may wake it whether
    // or not it runs.
    if (::pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(ownersPipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        logMessage("BRSDriver: Cannot make a pipe: %s\n", std::strerror(errno));
}

VerdictQueue::~VerdictQueue() {
    stop();
    closePipe(wakePipe_);
    closePipe(ownersPipe_);
}

bool VerdictQueue::start() {
    if (wakePipe_[0] < 0 || ownersPipe_[0] < 0) return false;
    drain(wakePipe_[0]);
    handle_ = nfq_open();
    if (handle_ == nullptr) {
        logMessage("BRSDriver: Cannot open the netfilter queue: %s\n", std::strerror(errno));
        return false;
    }
    queue_ = nfq_create_queue(handle_, number_, &VerdictQueue::callback, this);
    if (queue_ == nullptr) {
        logMessage("BRSDriver: Cannot bind netfilter queue %u: %s\n", number_, std::strerror(errno));
        return false;
    }
    nfq_set_mode(queue_, NFQNL_COPY_PACKET, kCopyRange);
    nfq_set_queue_maxlen(queue_, kQueueLength);
    // Socket owners' ids come with the packets; large offloaded packets
    // are queued whole. No fail-open flag: a full queue drops.
    uint32_t flags = NFQA_CFG_F_UID_GID | NFQA_CFG_F_GSO;
    nfq_set_queue_flags(queue_, flags, flags);
    int fd = nfq_fd(handle_);
    int size = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    int on = 1;
    setsockopt(fd, SOL_NETLINK, NETLINK_NO_ENOBUFS, &on, sizeof on);
    thread_ = std::thread([this] { run(); });
    return true;
}

void VerdictQueue::stop() {
    if (thread_.joinable()) {
        char c = 0;
        (void)!::write(wakePipe_[1], &c, 1);
        thread_.join();
    }
    if (queue_) nfq_destroy_queue(queue_);
    queue_ = nullptr;
    if (handle_) nfq_close(handle_);
    handle_ = nullptr;
}

void VerdictQueue::ownersRefreshed() {
    char c = 0;
    (void)!::write(ownersPipe_[1], &c, 1);
}

std::string VerdictQueue::interfaceName(uint32_t index) {
    if (auto it = interfaces_.find(index); it != interfaces_.end()) return it->second;
    char name[IF_NAMESIZE] = {};
    if (index == 0 || if_indextoname(index, name) == nullptr) return {};
    // Interfaces are few; a renamed one is seen again after 64 more.
    if (interfaces_.size() >= 64) interfaces_.clear();
    return interfaces_[index] = name;
}

int VerdictQueue::callback(nfq_q_handle*, nfgenmsg*, nfq_data* data, void* self) {
    return static_cast<VerdictQueue*>(self)->receive(data);
}

int VerdictQueue::receive(nfq_data* data) {
    nfqnl_msg_packet_hdr* header = nfq_get_msg_packet_hdr(data);
    if (header == nullptr) return 0;
    uint32_t id = ntohl(header->packet_id);
    bool inbound = header->hook == kLocalIn;
    unsigned char* payload = nullptr;
    int length = nfq_get_payload(data, &payload);
    auto parsed = (length > 0 && (header->hook == kLocalIn || header->hook == kLocalOut))
                      ? parseNetworkPacket({payload, static_cast<std::size_t>(length)}, inbound)
                      : std::nullopt;
    if (!parsed) {
        // What cannot be read cannot be allowed.
        if (unreadable++ == 0) logMessage("BRSDriver: Dropping packets whose headers cannot be read\n");
        return nfq_set_verdict(queue_, id, NF_DROP, 0, nullptr);
    }
    Packet& p = parsed->packet;
    std::string device = interfaceName(inbound ? nfq_get_indev(data) : nfq_get_outdev(data));
    if (device.empty() || !parseInterface(device, p.interface_name, p.unit)) {
        p.interface_name.set(device);
        p.unit = 0;
    }
    Waiting w{id, std::move(p), std::nullopt, nfq_get_nfmark(data), std::chrono::steady_clock::now() + ownerWait_};
    if (uint32_t uid = 0; nfq_get_uid(data, &uid) > 0) w.queuedUid = uid;
    if (!tryDecide(w, false)) {
        // The open batch must not reach past a packet that waits.
        flushBatch();
        if (waiting_.size() >= kMaxWaiting) {
            tryDecide(waiting_.front(), true);
            waiting_.pop_front();
        }
        waiting_.push_back(std::move(w));
    }
    return 0;
}

bool VerdictQueue::tryDecide(Waiting& w, bool timeUp) {
    Packet& p = w.packet;
    const uint32_t id = w.id;
    const bool ownersMatter = engine_.applicationsMatter();
    if (ownersMatter) {
        OwnerAnswer owner = owners_.ownerOf(p, w.queuedUid);
        if (owner.kind == OwnerAnswer::Kind::pending) {
            if (!timeUp) return false;
            if (unnamedInTime++ == 0)
                logMessage("BRSDriver: Dropping packets whose program the socket walk could not name in time\n");
            nfq_set_verdict(queue_, id, NF_DROP, 0, nullptr);
            return true;
        }
        if (owner.kind == OwnerAnswer::Kind::known) {
            p.hasApp = true;
            p.app_path = owner.owner.app_path;
            p.uid = owner.owner.uid;
        }
    }
    const uint32_t generation = generation_.load();
    Verdict v;
    if (p.ipv6) {
        if (!ipv6Logged.exchange(true)) {
            logMessage("BRSDriver: IPv6 packets are decided by the application rules and the "
                       "default policies; no record holds their addresses, so they make no events\n");
        }
        v = engine_.filterByPolicy(p);
    } else {
        v = engine_.filterPacket(p);
    }
    // A connection is marked by its first allowed packet of a direction,
    // the SYN included (so the rest of the handshake and the first data
    // are carried); SYN, FIN and RST themselves always come back. A FIN or
    // RST marks nothing (the connection ends; the resets the REJECT rules
    // make must leave as they are); a packet that carries another
    // program's mark keeps it and is decided packet by packet.
    // A UDP port passes to another program as soon as its socket closes,
    // while the kernel's connection lives on: a UDP verdict that rests on
    // its program is not carried. (A TCP connection ends with its socket;
    // the next one on the same ports opens with a SYN, which is decided.)
    const bool carried = (p.protocol == Protocol::udp && !ownersMatter) ||
                         (p.protocol == Protocol::tcp && (p.tcp_flags & (kTcpFin | kTcpRst)) == 0);
    if (v.allowed && v.cacheable && carried && generation != 0 && w.mark == 0)
        nfq_set_verdict2(queue_, id, NF_REPEAT, NetfilterRules::cacheMark(p.inbound, generation), 0, nullptr);
    else if (v.allowed) accept(id);
    else if (v.stealth) nfq_set_verdict(queue_, id, NF_DROP, 0, nullptr);
    // Back through the hook, marked for the chains' REJECT rules.
    else nfq_set_verdict2(queue_, id, NF_REPEAT, NetfilterRules::kRejectMark, 0, nullptr);
    return true;
}

// A batch verdict accepts every packet of the queue up to its id: only
// while no packet waits (each that came before this one has its verdict or
// is in the batch) may this one join it.
void VerdictQueue::accept(uint32_t id) {
    if (!waiting_.empty()) {
        flushBatch();
        nfq_set_verdict(queue_, id, NF_ACCEPT, 0, nullptr);
        return;
    }
    batchLast_ = id;
    if (++batchCount_ >= kMaxBatch) flushBatch();
}

void VerdictQueue::flushBatch() {
    if (batchCount_ == 0) return;
    if (batchCount_ == 1) nfq_set_verdict(queue_, batchLast_, NF_ACCEPT, 0, nullptr);
    else nfq_set_verdict_batch(queue_, batchLast_, NF_ACCEPT);
    batchCount_ = 0;
}

// The waiting packets whose owners are now known, and those that waited
// long enough (all of them when all is set), in the order they came.
void VerdictQueue::decideWaiting(bool all) {
    auto now = std::chrono::steady_clock::now();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (tryDecide(*it, all || it->until <= now)) it = waiting_.erase(it);
        else ++it;
    }
    flushBatch();
}

void VerdictQueue::run() {
    int fd = nfq_fd(handle_);
    std::vector<char> buf(0x20000);
    pollfd fds[3] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}, {ownersPipe_[0], POLLIN, 0}};
    for (;;) {
        int timeout = -1;
        if (!waiting_.empty()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(waiting_.front().until -
                                                                              std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<int64_t>(left.count() + 1, 0));
        }
        if (::poll(fds, 3, timeout) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        if (fds[2].revents) drain(ownersPipe_[0]);
        if (!waiting_.empty()) decideWaiting(false);
        // Everything the socket holds, without waiting, before the batch
        // leaves and the thread polls again.
        for (;;) {
            ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
            if (n > 0) {
                nfq_handle_packet(handle_, buf.data(), static_cast<int>(n));
                continue;
            }
            if (n < 0 && errno == ENOBUFS) {
                logMessage("BRSDriver: Netfilter queue %u overran; the kernel dropped packets\n", number_);
                continue;
            }
            break;
        }
        flushBatch();
    }
    // Nothing is left without a verdict.
    flushBatch();
    decideWaiting(true);
}

}  // namespace brs::driver
