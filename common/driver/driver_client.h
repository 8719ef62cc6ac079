// The driver client layer: what the system's programs use to reach the
// packet-filter driver. The device nodes "/run/briselx/brsk0" (control) and
// "/run/briselx/brsk1" (key) live under the root prefix; the private system calls
// are reached by the numbers control requests 10-13 hand out.
//
// Every call returns 0 on success and -1 with errno on failure. The driver's
// own refusals arrive as its errno (EEXIST for a duplicate rule, EINVAL for a
// payload of the wrong size, ENOTTY for an unknown request, ENOSYS for an
// unknown call number, EINVAL from brisel_get_packet when reading ends); a
// lost connection to the driver is EIO.
//
// Threads: control requests on one descriptor are serialized; each thread
// makes its system calls on its own connection, so a thread blocked in
// brisel_get_packet never holds up the requests of the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/delivery_ledger.h"
#include "driver/driver_protocol.h"
#include "records/records.h"

namespace brs {

// Opens a device node given by its system path (paths::kControlDevice or
// paths::kKeyDevice); a descriptor, or -1 with errno.
int brisel_open_device(std::string_view systemPath);
int brisel_close_device(int fd);

// One control request, as ioctl does it: the payload is exactly the
// request's size; IN payloads are sent, OUT payloads are filled. Multi-byte
// OUT values (key, numbers) are big-endian.
int brisel_control(int fd, uint32_t request, void* payload, std::size_t size);

// Adds the rules (whole 172-byte records, in order) with as few requests
// as the request size allows. results gets one errno per rule: 0 added,
// EEXIST a duplicate (of a loaded rule or one before it), EINVAL invalid.
// -1 with errno when a request failed as a whole; the rules of the requests
// before it stay added, and results holds theirs.
int brisel_add_rules(int fd, std::span<const uint8_t> rules, std::vector<int>& results);
// Puts a whole set in place at once (the set requests, in as many parts as
// needed): policies are selector/value pairs, rules and appRules whole
// records. results: one errno per policy, then per rule, then per
// application rule. 0, or
// -1 with errno set, the driver's set unchanged.
int brisel_load_set(int fd, std::span<const std::pair<int, int32_t>> policies, std::span<const uint8_t> rules,
                    std::span<const uint8_t> appRules, std::vector<int>& results);

// Requests 10-13: the number of one private system call.
int brisel_get_number(int fd, uint32_t request, int* number);

// The private system calls. brisel_stat op 1 stores the listing stream's
// length in *size; op 2 writes the stream into buffer, whose capacity the
// caller passes in *size, and stores the written length there (ERANGE when
// the capacity is too small; the table may have grown since op 1).
int brisel_stat(int number, int op, int selector, void* buffer, uint32_t* size);
int brisel_set_policy(int number, int selector, int32_t value);
int brisel_get_policy(int number, int selector, int32_t* value);
// Blocks until the driver has an event; fills the 1092 bytes as the driver
// queued them. Each thread fetches the driver's queued events in batches
// and hands them out one at a time; the next fetch tells the driver which
// of them the thread finished with (an event is finished when the caller
// comes back for the next), and what the driver does not hear of as
// finished is handed out again.
int brisel_get_packet(int number, std::span<uint8_t, brisel_message_entry::kSize> entry);

// Gives the calling thread's brisel_get_packet a ledger on disk (system
// path), so that after the process is killed and started again it resumes
// where it stopped: no event lost, none handed out again that it finished
// with. written tells, after a restart, whether the log record of the event
// that was in hand is in the log at the place brisel_note_event_write
// named. -1 with errno when the ledger cannot be opened.
int brisel_keep_delivery_ledger(std::string_view systemPath,
                                const std::function<bool(const driver::LogPlace&)>& written);
// The event the calling thread has in hand is about to be written at place
// (a no-op without a ledger).
void brisel_note_event_write(const driver::LogPlace& place);

// Reads the connection key: opens "/run/briselx/brsk1", request 0, closes. When the
// node cannot be opened it logs "Could not open device descriptor for brsk1:
// %s\n" and leaves *key untouched.
int device_setup_key(uint32_t* key);

// A tool request of brsdriverctl on the control node; the reply payload
// (verdict or dump text) is stored in reply, also on failure.
int brisel_tool_request(uint32_t request, std::span<const uint8_t> payload,
                        std::vector<uint8_t>& reply);

}  // namespace brs
