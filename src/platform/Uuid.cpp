/*
 * Fills 16 random bytes, stamps the version and variant bits over them and prints them as
 * hyphenated hex.
 */
#include "platform/Uuid.h"

#include <openssl/rand.h>

#include <cctype>
#include <random>

namespace pelorin {

std::string makeUuidString() {
    unsigned char b[16];
    // RAND_bytes returns 1 on success; otherwise every byte is drawn again from random_device.
    if (RAND_bytes(b, sizeof b) != 1) {
        std::random_device device;
        for (auto& byte : b) byte = static_cast<unsigned char>(device());
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens before these bytes give groups of 8-4-4-4-12 digits, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[b[i] >> 4];
        out += digits[b[i] & 0xF];
    }
    return out;
}

}  // namespace pelorin
