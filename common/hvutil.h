// Small helpers every program uses in its messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the address (a record's network-order field read as a big-endian
// number, most significant byte first on the wire) as "%d.%d.%d.%d",
// bounded by the buffer size and always terminated. Returns what snprintf
// returns.
int hv_inet_ntoa_r(uint32_t address, char* buffer, std::size_t size);

// Copies the system's text for an error number into the buffer (callers pass
// 40 bytes), bounded and always terminated: a text that would fill the
// buffer is cut to size - 1 bytes, and a number outside the system's table
// gives "Unknown error N".
void hv_strerror_r(int errnum, char* buffer, std::size_t size);

// The same text as hv_strerror_r gives in its 40-byte buffer.
std::string hv_strerror(int errnum);
