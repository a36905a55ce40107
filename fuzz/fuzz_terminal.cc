// SPDX-License-Identifier: BSD-2-Clause
// The terminal rule against a model of it written another way: the model
// decodes each sequence to its code point and judges that, where the rule
// judges the bytes by their ranges. The first byte picks the locale's kind;
// the rest is the text.

#include <cstdint>
#include <string>

#include "fuzz/target.h"
#include "util/terminal.h"

namespace {

std::string model(const std::string &in, bool utf8)
{
    std::string out = in;
    size_t size = in.size();
    for (size_t i = 0; i < size;) {
        uint32_t c = static_cast<unsigned char>(in[i]);
        if (c < 0x80 || !utf8) {
            bool control = c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0);
            if (control)
                out[i] = '?';
            i++;
            continue;
        }
        // The count of leading one bits gives the length of the sequence.
        size_t n = c >= 0xf8 ? 0 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
        bool ok = n > 0 && i + n <= size;
        uint32_t cp = c & (0x7fu >> n);
        for (size_t k = 1; ok && k < n; k++) {
            uint32_t b = static_cast<unsigned char>(in[i + k]);
            ok = (b & 0xc0) == 0x80;
            cp = cp << 6 | (b & 0x3f);
        }
        static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok)
            ok = cp >= least[n] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
        if (!ok) {
            out[i] = '?';
            i++;
            continue;
        }
        if (cp < 0xa0) // C1 controls
            out.replace(i, n, n, '?');
        i += n;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    bool utf8 = (data[0] & 1) != 0;
    const std::string in(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string want = model(in, utf8);

    std::string got = in;
    mask_terminal_text(&got[0], got.size(), utf8);
    check(got == want);
    // What the rule lets through it lets through again unchanged.
    std::string again = got;
    mask_terminal_text(&again[0], again.size(), utf8);
    check(again == got);

    // The locale this process runs in, asked only when a byte needs it.
    got = in;
    mask_for_terminal(&got[0], got.size());
    check(got == model(in, terminal_is_utf8()));
    return 0;
}
