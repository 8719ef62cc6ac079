#include "driver/delivery_ledger.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <random>

namespace brs::driver {

// The file's layout: eight 64-bit words in the machine's order (the file
// never leaves the machine that made it).
struct DeliveryLedger::Words {
    uint64_t magic;
    uint64_t reader;
    uint64_t finishedInstance;
    uint64_t finished;
    uint64_t pendingInstance;
    uint64_t pending;  // 0: no event in hand
    uint64_t placeSet;
    LogPlace place;
};

namespace {

constexpr uint64_t kMagic = 0x4252534C45444731ull;  // "BRSLEDG1"

// Stores reach the mapping in program order, each whole.
void store(uint64_t& word, uint64_t value) { std::atomic_ref(word).store(value, std::memory_order_release); }
uint64_t load(const uint64_t& word) {
    return std::atomic_ref(const_cast<uint64_t&>(word)).load(std::memory_order_acquire);
}

uint64_t randomId() {
    std::random_device device;
    uint64_t v = 0;
    while (v == 0) v = (uint64_t{device()} << 32) | device();
    return v;
}

}  // namespace

std::unique_ptr<DeliveryLedger> DeliveryLedger::open(const std::string& realPath) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(realPath).parent_path(), ec);
    const int fd = ::open(realPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_size != sizeof(Words) && ::ftruncate(fd, sizeof(Words)) != 0)) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    void* map = ::mmap(nullptr, sizeof(Words), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int saved = errno;
    ::close(fd);
    if (map == MAP_FAILED) {
        errno = saved;
        return nullptr;
    }
    auto* words = static_cast<Words*>(map);
    if (load(words->magic) != kMagic) {
        // A new (or foreign) file starts as a new reader with nothing in hand.
        *words = Words{};
        store(words->reader, randomId());
        store(words->magic, kMagic);
    }
    return std::unique_ptr<DeliveryLedger>(new DeliveryLedger(words));
}

DeliveryLedger::~DeliveryLedger() { ::munmap(words_, sizeof(Words)); }

uint64_t DeliveryLedger::reader() const { return load(words_->reader); }
uint64_t DeliveryLedger::finishedInstance() const { return load(words_->finishedInstance); }
uint64_t DeliveryLedger::finished() const { return load(words_->finished); }

void DeliveryLedger::take(uint64_t instance, uint64_t seq) {
    store(words_->placeSet, 0);
    store(words_->pendingInstance, instance);
    store(words_->pending, seq);
}

void DeliveryLedger::noteWrite(const LogPlace& place) {
    if (load(words_->pending) == 0) return;
    store(words_->place.device, place.device);
    store(words_->place.inode, place.inode);
    store(words_->place.offset, place.offset);
    store(words_->placeSet, 1);
}

void DeliveryLedger::finish() {
    const uint64_t pending = load(words_->pending);
    if (pending == 0) return;
    // The number first: a kill between the two stores leaves a number the
    // driver ignores (another run's), so events come again rather than go.
    store(words_->finished, pending);
    const uint64_t instance = load(words_->pendingInstance);
    if (load(words_->finishedInstance) != instance) store(words_->finishedInstance, instance);
    store(words_->pending, 0);
}

void DeliveryLedger::settle(const std::function<bool(const LogPlace&)>& written) {
    if (load(words_->pending) == 0) return;
    if (load(words_->placeSet) != 0 && written && written(words_->place)) {
        finish();
    } else {
        store(words_->pending, 0);
    }
}

}  // namespace brs::driver
