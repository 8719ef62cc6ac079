#include "hvutil.h"

#include <cstdio>
#include <cstring>

int hv_inet_ntoa_r(uint32_t a, char* buffer, std::size_t size) {
    return std::snprintf(buffer, size, "%d.%d.%d.%d", static_cast<int>(a >> 24),
                         static_cast<int>((a >> 16) & 0xff), static_cast<int>((a >> 8) & 0xff),
                         static_cast<int>(a & 0xff));
}

void hv_strerror_r(int errnum, char* buffer, std::size_t size) {
    if (size == 0) return;
    // A bounded copy that fills the buffer would leave the text unterminated
    // and every caller prints it with "%s": cut it to size - 1 instead.
    std::memset(buffer, 0, size);
    const char* text = strerrordesc_np(errnum);
    if (text == nullptr) {
        std::snprintf(buffer, size, "Unknown error %d", errnum);
    } else {
        std::strncpy(buffer, text, size - 1);
    }
}

std::string hv_strerror(int errnum) {
    char text[40];
    hv_strerror_r(errnum, text, sizeof text);
    return text;
}
