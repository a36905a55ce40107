#ifndef TCMD_DIGEST_TEST_HEX_H
#define TCMD_DIGEST_TEST_HEX_H

// Tests only: bytes as lower-case hex, written apart from hex_encode so that
// it can check it.

#include <cstddef>
#include <string>

inline std::string to_hex(const unsigned char *data, size_t count)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; i++) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

inline std::string to_hex(const std::string &bytes)
{
    return to_hex(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

#endif
