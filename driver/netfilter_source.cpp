#include "netfilter_source.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/netfilter.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

NetfilterSource::NetfilterSource(FilterEngine& engine, uint16_t queueNumber)
    : engine_(engine), rules_(queueNumber), queueNumber_(queueNumber) {}

NetfilterSource::~NetfilterSource() { stop(); }

bool NetfilterSource::start() {
    handle_ = nfq_open();
    if (handle_ == nullptr) {
        logMessage("BRSDriver: Cannot open the netfilter queue: %s\n", std::strerror(errno));
        return false;
    }
    queue_ = nfq_create_queue(handle_, queueNumber_, &NetfilterSource::callback, this);
    if (queue_ == nullptr) {
        logMessage("BRSDriver: Cannot bind netfilter queue %u: %s\n", queueNumber_,
                   std::strerror(errno));
        stop();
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
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        stop();
        return false;
    }
    thread_ = std::thread([this] { run(); });
    std::lock_guard lock(rulesMutex_);
    if (!rules_.install(engine_.policy(SEL_LOOPBACK) != 0)) {
        // Leave stop() to end the thread and the queue.
        return false;
    }
    installed_ = true;
    return true;
}

void NetfilterSource::stop() {
    {
        std::lock_guard lock(rulesMutex_);
        // The rules go first: from then on nothing more is queued.
        if (installed_) rules_.remove();
        installed_ = false;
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

void NetfilterSource::policiesChanged() {
    std::lock_guard lock(rulesMutex_);
    if (installed_) rules_.setLoopback(engine_.policy(SEL_LOOPBACK) != 0);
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
    Verdict v;
    if (parsed->ipv6) {
        v = engine_.filterByPolicy(p);
    } else {
        if (engine_.applicationsMatter()) {
            if (auto owner = owners_.ownerOf(p)) {
                p.hasApp = true;
                p.app_path = owner->app_path;
                p.uid = owner->uid;
                uint32_t queuedUid = 0;
                if (nfq_get_uid(data, &queuedUid) > 0) p.uid = queuedUid;
            }
        }
        v = engine_.filterPacket(p);
    }
    if (v.allowed) return nfq_set_verdict(q, id, NF_ACCEPT, 0, nullptr);
    if (v.stealth) return nfq_set_verdict(q, id, NF_DROP, 0, nullptr);
    // Back through the hook, marked for the chains' REJECT rules.
    return nfq_set_verdict2(q, id, NF_REPEAT, NetfilterRules::kRejectMark, 0, nullptr);
}

void NetfilterSource::run() {
    int fd = nfq_fd(handle_);
    std::vector<char> buf(0x20000);
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) break;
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
}

}  // namespace brs::driver
