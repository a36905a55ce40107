// SPDX-License-Identifier: BSD-2-Clause
#include "client/json_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support.h"

namespace {

// Payload bytes and the zero byte behind every reply, in an allocation of
// exactly that size; the output in one of exactly json_display_max, so
// that the sanitizer catches a read or a write past either.
using formatter = size_t (*)(char *, const unsigned char *, size_t);

std::string json_of(formatter f, const std::string &payload)
{
    std::vector<unsigned char> p(payload.begin(), payload.end());
    p.push_back(0);
    std::vector<char> out(json_display_max);
    size_t n = f(out.data(), p.data(), payload.size());
    EXPECT_LE(n, out.size());
    return std::string(out.data(), n);
}

TEST(json_display_test, queue_entries)
{
    struct row {
        const char *name;
        std::string payload, json;
    } rows[] = {
        {"every text", bytes("2:5020/1\0" "1234\0" "5\0" "0\0" "9\0"),
         R"({"type":"queue_entry","address":"2:5020/1","mail":"1234","files":"5","tries":"0",)"
         R"("flags":"9","flag_bits":9,"flag_letters":"N..C......."})" "\n"},
        {"all eleven flags and one more bit", bytes("a\0b\0c\0d\0" "4095\0"),
         R"({"type":"queue_entry","address":"a","mail":"b","files":"c","tries":"d",)"
         R"("flags":"4095","flag_bits":2047,"flag_letters":"NHDCIRUdrxw"})" "\n"},
        {"flags read as a number reads them", bytes("a\0b\0c\0d\0" " 3x\0"),
         R"({"type":"queue_entry","address":"a","mail":"b","files":"c","tries":"d",)"
         R"("flags":" 3x","flag_bits":3,"flag_letters":"NH........."})" "\n"},
        {"missing texts are empty", bytes("2:5020/1\0" "7"),
         R"({"type":"queue_entry","address":"2:5020/1","mail":"7","files":"","tries":"",)"
         R"("flags":"","flag_bits":0,"flag_letters":"..........."})" "\n"},
        {"a line end that would forge a row", bytes("2:5020/1\0" "1\n9:9/9 0 0\0" "0\0" "0\0" "0\0"),
         R"({"type":"queue_entry","address":"2:5020/1","mail":"1\n9:9/9 0 0","files":"0",)"
         R"("tries":"0","flags":"0","flag_bits":0,"flag_letters":"..........."})" "\n"},
        {"an escape in a text between plain ones", bytes("a\0" "x\"y\0" "c\0" "d\0" "1\0"),
         R"({"type":"queue_entry","address":"a","mail":"x\"y","files":"c","tries":"d",)"
         R"("flags":"1","flag_bits":1,"flag_letters":"N.........."})" "\n"},
        {"a text running to the payload's end", bytes("a\0b\0c\0d\0" "12\x01"),
         R"({"type":"queue_entry","address":"a","mail":"b","files":"c","tries":"d",)"
         R"("flags":"12\u0001","flag_bits":12,"flag_letters":"..DC......."})" "\n"},
        {"a CP866 text is its bytes", bytes("\x8f\xe0\xa8\0" "1\0" "0\0" "0\0" "0\0"),
         R"({"type":"queue_entry","address":[143,224,168],"mail":"1","files":"0","tries":"0",)"
         R"("flags":"0","flag_bits":0,"flag_letters":"..........."})" "\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(json_of(format_queue_entry_json, r.payload), r.json);
    }
}

TEST(json_display_test, node_information)
{
    const std::string seven = bytes("2:345/6\0" "Station\0" "Sample Town\0" "Sysop Name\0"
                                    "7-000-0000000\0" "CM,XA\0" "33600\0");
    const std::string all =
        R"({"type":"node_info","address":"2:345/6","station":"Station","place":"Sample Town",)"
        R"("sysop":"Sysop Name","phone":"7-000-0000000","flags":"CM,XA","speed":"33600",)"
        R"("work_time":"00:00-24:00"})" "\n";
    struct row {
        const char *name;
        std::string payload, json;
    } rows[] = {
        {"seven texts and the hours", seven, all},
        {"texts past the seventh left out", seven + bytes("extra\0"), all},
        {"an empty text in the middle", bytes("2:345/6\0\0" "Sample Town\0"),
         R"({"type":"node_info","address":"2:345/6","station":"","place":"Sample Town"})" "\n"},
        {"flags without hours", bytes("a\0b\0c\0d\0e\0" "V34,XA\0" "9600\0"),
         R"({"type":"node_info","address":"a","station":"b","place":"c","sysop":"d",)"
         R"("phone":"e","flags":"V34,XA","speed":"9600"})" "\n"},
        {"the hours without a speed", bytes("a\0b\0c\0d\0e\0" "CM"),
         R"({"type":"node_info","address":"a","station":"b","place":"c","sysop":"d",)"
         R"("phone":"e","flags":"CM","work_time":"00:00-24:00"})" "\n"},
        {"nothing", "", R"({"type":"node_info"})" "\n"},
        {"controls and bidi in a text", bytes("a\0" "\x1b[2J\xe2\x80\xae"),
         R"({"type":"node_info","address":"a","station":"\u001b[2J\u202e"})" "\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(json_of(format_node_info_json, r.payload), r.json);
    }
}

TEST(json_display_test, the_longest_payload_of_controls_fits)
{
    // Every byte of the longest payload a control, six bytes each, in
    // five texts, which both take whole.
    std::string controls(display_payload_max, '\x01');
    for (size_t at : {size_t{100}, size_t{200}, size_t{300}, size_t{400}})
        controls[at] = '\0';
    for (formatter f : {format_queue_entry_json, format_node_info_json}) {
        std::string json = json_of(f, controls);
        EXPECT_GT(json.size(), 5 * display_payload_max);
        EXPECT_EQ(json.back(), '\n');
        EXPECT_EQ(json_of(f, controls + "x"), "");
    }
}

} // namespace
