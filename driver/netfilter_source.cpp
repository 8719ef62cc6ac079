#include "netfilter_source.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/netfilter.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <random>

extern "C" {
#include <libnetfilter_queue/libnetfilter_queue.h>
}

#include "driver_text.h"
#include "packet_parser.h"
#include "records/codes.h"
#include "syslogger.h"

namespace brs::driver {
namespace {

// Only the headers are copied to the driver.
constexpr uint32_t kCopyRange = 256;
constexpr uint32_t kQueueLength = 4096;
constexpr int kLocalIn = 1, kLocalOut = 3;  // NF_INET_LOCAL_IN, NF_INET_LOCAL_OUT

}  // namespace

NetfilterSource::Pipe::Pipe() {
    if (::pipe2(fd, O_CLOEXEC | O_NONBLOCK) != 0)
        logMessage("BRSDriver: Cannot make a pipe: %s\n", std::strerror(errno));
}

NetfilterSource::Pipe::~Pipe() {
    for (int f : fd) {
        if (f >= 0) ::close(f);
    }
}

NetfilterSource::NetfilterSource(FilterEngine& engine, uint16_t queueNumber)
    : engine_(engine),
      rules_(queueNumber),
      owners_([this] {
          char c = 0;
          (void)!::write(ownersPipe_.fd[1], &c, 1);
      }),
      queueNumber_(queueNumber) {}

NetfilterSource::~NetfilterSource() { stop(); }

bool NetfilterSource::start() {
    // Whatever fails below, the network is left closed, never open.
    auto fail = [this] {
        stop();
        return false;
    };
    started_ = true;
    handle_ = nfq_open();
    if (handle_ == nullptr) {
        logMessage("BRSDriver: Cannot open the netfilter queue: %s\n", std::strerror(errno));
        return fail();
    }
    queue_ = nfq_create_queue(handle_, queueNumber_, &NetfilterSource::callback, this);
    if (queue_ == nullptr) {
        logMessage("BRSDriver: Cannot bind netfilter queue %u: %s\n", queueNumber_,
                   std::strerror(errno));
        return fail();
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
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) return fail();
    // Deciding starts before the rules change: packets an earlier driver's
    // rules queue are answered from now on.
    thread_ = std::thread([this] { run(); });
    {
        std::lock_guard lock(rulesMutex_);
        switches_ = switches();
        // A generation no earlier driver is likely to have left on the
        // machine's connections.
        switches_.generation = NetfilterRules::nextGeneration(std::random_device{}());
        installed_ = rules_.install(switches_);
        watching_ = installed_;
        if (installed_) generation_ = switches_.generation;
    }
    if (!installed_) return fail();
    watchThread_ = std::thread([this] { watch(); });
    return true;
}

void NetfilterSource::stop() {
    {
        std::lock_guard lock(rulesMutex_);
        watching_ = false;
        installed_ = false;
    }
    watchWake_.notify_all();
    if (watchThread_.joinable()) watchThread_.join();
    if (started_) {
        started_ = false;
        // The closed set goes in first: from then on nothing more is
        // queued, and nothing passes but loopback.
        std::lock_guard lock(rulesMutex_);
        if (rules_.close())
            logMessage("BRSDriver: The network is closed (loopback only) until the driver filters again\n");
        else
            logMessage("BRSDriver: The closed rules could not be put in place\n");
    }
    if (thread_.joinable()) {
        char c = 0;
        (void)!::write(wakePipe_[1], &c, 1);
        thread_.join();
    }
    for (int& fd : wakePipe_) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    if (queue_) nfq_destroy_queue(queue_);
    queue_ = nullptr;
    if (handle_) nfq_close(handle_);
    handle_ = nullptr;
}

RuleSwitches NetfilterSource::switches() const {
    return {engine_.policy(SEL_LOOPBACK) != 0, engine_.otherProtocolsAllowed(true),
            engine_.otherProtocolsAllowed(false)};
}

void NetfilterSource::tablesChanged() {
    const uint64_t ticket = changes_.fetch_add(1) + 1;
    std::lock_guard lock(rulesMutex_);
    // An advance that began after this change covers it.
    if (!installed_ || changesApplied_ >= ticket) return;
    const uint64_t covering = changes_.load();
    RuleSwitches next = switches();
    next.generation = NetfilterRules::nextGeneration(switches_.generation);
    switches_ = next;
    if (rules_.install(next)) {
        generation_ = next.generation;
        reinstall_ = false;
    } else {
        // The old generation's rules would go on accepting connections the
        // tables may now deny: closed until the rules go in.
        logMessage("BRSDriver: The rules of a change could not be put in place; the network is closed "
                   "until they are\n");
        rules_.close();
        reinstall_ = true;
    }
    changesApplied_ = covering;
}

void NetfilterSource::watch() {
    std::unique_lock lock(rulesMutex_);
    while (watching_) {
        watchWake_.wait_for(lock, kWatchInterval, [this] { return !watching_; });
        if (!watching_) break;
        if (reinstall_) {
            if (rules_.install(switches_)) {
                reinstall_ = false;
                generation_ = switches_.generation;
                logMessage("BRSDriver: The driver's rules are back in place\n");
            }
            continue;
        }
        if (rules_.intact()) continue;
        logMessage("BRSDriver: The driver's rules were removed or changed by another program; "
                   "putting them back\n");
        if (rules_.install(switches_))
            logMessage("BRSDriver: The driver's rules are back in place\n");
    }
}

std::string NetfilterSource::interfaceName(uint32_t index) {
    if (auto it = interfaces_.find(index); it != interfaces_.end()) return it->second;
    char name[IF_NAMESIZE] = {};
    if (index == 0 || if_indextoname(index, name) == nullptr) return {};
    // Interfaces are few; a renamed one is seen again after 64 more.
    if (interfaces_.size() >= 64) interfaces_.clear();
    return interfaces_[index] = name;
}

int NetfilterSource::callback(nfq_q_handle* q, nfgenmsg*, nfq_data* data, void* self) {
    return static_cast<NetfilterSource*>(self)->decide(q, data);
}

int NetfilterSource::decide(nfq_q_handle* q, nfq_data* data) {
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
        if (unreadable_++ == 0)
            logMessage("BRSDriver: Dropping packets whose headers cannot be read\n");
        return nfq_set_verdict(q, id, NF_DROP, 0, nullptr);
    }
    Packet& p = parsed->packet;
    std::string device = interfaceName(inbound ? nfq_get_indev(data) : nfq_get_outdev(data));
    if (device.empty() || !parseInterface(device, p.interface_name, p.unit)) {
        p.interface_name.set(device);
        p.unit = 0;
    }
    Waiting w{id, std::move(p), std::nullopt, nfq_get_nfmark(data), std::chrono::steady_clock::now() + kOwnerWait};
    if (uint32_t uid = 0; nfq_get_uid(data, &uid) > 0) w.queuedUid = uid;
    if (!tryDecide(w, false)) {
        if (waiting_.size() >= kMaxWaiting) {
            tryDecide(waiting_.front(), true);
            waiting_.pop_front();
        }
        waiting_.push_back(std::move(w));
    }
    return 0;
}

bool NetfilterSource::tryDecide(Waiting& w, bool lastTry) {
    Packet& p = w.packet;
    const uint32_t id = w.id;
    const bool ownersMatter = engine_.applicationsMatter();
    if (ownersMatter) {
        OwnerAnswer owner = owners_.ownerOf(p, w.queuedUid, lastTry);
        if (owner.kind == OwnerAnswer::Kind::pending) return false;
        if (owner.kind == OwnerAnswer::Kind::known) {
            p.hasApp = true;
            p.app_path = owner.owner.app_path;
            p.uid = owner.owner.uid;
        }
    }
    const uint32_t generation = generation_.load();
    Verdict v;
    if (p.ipv6) {
        if (!ipv6Logged_) {
            ipv6Logged_ = true;
            logMessage("BRSDriver: IPv6 packets are decided by the application rules and the "
                       "default policies; no record holds their addresses, so they make no events\n");
        }
        v = engine_.filterByPolicy(p);
    } else {
        v = engine_.filterPacket(p);
    }
    // Only a packet the cache rules would carry marks its connection (a
    // SYN, FIN or RST always comes back, and the resets the REJECT rules
    // make must leave as they are); a packet that carries another
    // program's mark keeps it and is decided packet by packet.
    // A UDP port passes to another program as soon as its socket closes,
    // while the kernel's connection lives on: a UDP verdict that rests on
    // its program is not carried. (A TCP connection ends with its socket;
    // the next one on the same ports opens with a SYN, which is decided.)
    const bool carried = (p.protocol == Protocol::udp && !ownersMatter) ||
                         (p.protocol == Protocol::tcp && (p.tcp_flags & (kTcpSyn | kTcpFin | kTcpRst)) == 0);
    if (v.allowed && v.cacheable && carried && generation != 0 && w.mark == 0)
        nfq_set_verdict2(queue_, id, NF_REPEAT, NetfilterRules::cacheMark(p.inbound, generation), 0, nullptr);
    else if (v.allowed) nfq_set_verdict(queue_, id, NF_ACCEPT, 0, nullptr);
    else if (v.stealth) nfq_set_verdict(queue_, id, NF_DROP, 0, nullptr);
    // Back through the hook, marked for the chains' REJECT rules.
    else nfq_set_verdict2(queue_, id, NF_REPEAT, NetfilterRules::kRejectMark, 0, nullptr);
    return true;
}

// The waiting packets whose owners are now known, and those that waited
// long enough (all of them when all is set), in the order they came.
void NetfilterSource::decideWaiting(bool all) {
    auto now = std::chrono::steady_clock::now();
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (tryDecide(*it, all || it->until <= now)) it = waiting_.erase(it);
        else ++it;
    }
}

void NetfilterSource::run() {
    int fd = nfq_fd(handle_);
    std::vector<char> buf(0x20000);
    pollfd fds[3] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}, {ownersPipe_.fd[0], POLLIN, 0}};
    for (;;) {
        int timeout = -1;
        if (!waiting_.empty()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                waiting_.front().until - std::chrono::steady_clock::now());
            timeout = static_cast<int>(std::max<int64_t>(left.count() + 1, 0));
        }
        if (::poll(fds, 3, timeout) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
        if (fds[2].revents) {
            char drain[64];
            while (::read(ownersPipe_.fd[0], drain, sizeof drain) > 0) {
            }
        }
        if (!waiting_.empty()) decideWaiting(false);
        // Everything the socket holds, without waiting, before polling again.
        for (;;) {
            ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
            if (n > 0) {
                nfq_handle_packet(handle_, buf.data(), static_cast<int>(n));
                continue;
            }
            if (n < 0 && errno == ENOBUFS) {
                logMessage("BRSDriver: The netfilter queue overran; the kernel dropped packets\n");
                continue;
            }
            break;
        }
    }
    // Nothing is left without a verdict.
    decideWaiting(true);
}

}  // namespace brs::driver
