// SPDX-License-Identifier: BSD-2-Clause
// The terminal rule against a model of it written another way: the model
// decodes each sequence to its code point and judges that, where the rule
// judges the bytes by their ranges. The first byte picks the locale's kind
// (bit 0: UTF-8; else bit 1: an 8-bit locale whose printable bytes from
// 0x80 are the next 16 bytes' bits; else bit 2: a stateful multibyte one);
// the rest is the text.

#include <cstdint>
#include <string>

#include "fuzz/target.h"
#include "util/terminal.h"

namespace {

bool bidi_control(uint32_t cp)
{
    return cp == 0x61c || cp == 0x200e || cp == 0x200f || (cp >= 0x202a && cp <= 0x202e) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

std::string model(const std::string &in, const terminal_charset &cs)
{
    std::string out = in;
    size_t size = in.size();
    for (size_t i = 0; i < size;) {
        uint32_t c = static_cast<unsigned char>(in[i]);
        if (c < 0x80 || !cs.utf8) {
            bool control = c < 0x20 || c == 0x7f;
            if (c >= 0x80 && cs.multibyte)
                control = true; // stateful: ASCII alone
            else if (c >= 0x80)
                control = cs.by_classes ? (cs.printable[(c - 0x80) / 8] & (1u << c % 8)) == 0
                                        : c < 0xa0;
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
        if (cp < 0xa0 || bidi_control(cp)) // C1 controls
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
    terminal_charset cs;
    cs.utf8 = (data[0] & 1) != 0;
    size_t start = 1;
    if (!cs.utf8 && (data[0] & 2) != 0 && size >= 1 + sizeof cs.printable) {
        cs.by_classes = true;
        for (size_t k = 0; k < sizeof cs.printable; k++)
            cs.printable[k] = data[1 + k];
        start += sizeof cs.printable;
    } else if (!cs.utf8 && (data[0] & 4) != 0) {
        cs.multibyte = true;
        cs.stateful = true;
    }
    const std::string in(reinterpret_cast<const char *>(data + start), size - start);
    const std::string want = model(in, cs);

    std::string got = in;
    mask_terminal_text(&got[0], got.size(), cs);
    check(got == want);
    // What the rule lets through it lets through again unchanged.
    std::string again = got;
    mask_terminal_text(&again[0], again.size(), cs);
    check(again == got);

    // The locale this process runs in, asked only when a byte needs it;
    // the model does not read a multibyte one's characters.
    got = in;
    mask_for_terminal(&got[0], got.size());
    const terminal_charset &here = terminal_locale();
    if (!here.multibyte || here.stateful)
        check(got == model(in, here));
    return 0;
}
