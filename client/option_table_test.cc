// SPDX-License-Identifier: BSD-2-Clause
#include "client/option_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "channel/channel.h"
#include "client/options.h"
#include "tests/support.h"

namespace {

struct parsed {
    parse_action action;
    settings s;
    std::string diag;
};

// Parses words behind "tcmd"; the caller frees p.s.
parsed parse(argv_copy &a)
{
    parsed p;
    char diag[diag_size_max];
    p.action = parse_options(a.argc(), a.argv(), &p.s, diag, sizeof diag);
    p.diag = diag;
    return p;
}

// An argument of the kind a row reads, which the parser takes as meant.
std::string argument_for(option_arg arg)
{
    switch (arg) {
    case option_arg::none: break;
    case option_arg::text: return "t1";
    case option_arg::flavor: return "c";
    case option_arg::states: return "U";
    case option_arg::tty: return "tty1";
    }
    return "";
}

// The option as the usage text and the documents write it.
std::string written(const option_row &r, bool long_form)
{
    return long_form ? "--" + std::string(r.long_name) : "-" + std::string(1, r.letter);
}

// What the row's option did to the settings, told from what the parser
// leaves without it.
void expect_taken(const option_row &r, const parsed &p)
{
    switch (r.kind) {
    case option_kind::request:
        EXPECT_EQ(p.action, parse_action::run) << p.diag;
        EXPECT_EQ(p.s.request, r.code);
        EXPECT_EQ(p.s.row, &r);
        return;
    case option_kind::help: EXPECT_EQ(p.action, parse_action::help); return;
    case option_kind::version: EXPECT_EQ(p.action, parse_action::version); return;
    case option_kind::port: EXPECT_STREQ(p.s.port, "t1"); break;
    case option_kind::host: EXPECT_STREQ(p.s.host, "t1"); break;
    case option_kind::password: EXPECT_STREQ(p.s.password, "t1"); break;
    case option_kind::kill_after: EXPECT_TRUE(p.s.kill_after); break;
    case option_kind::password_file: EXPECT_STREQ(p.s.password_file, "t1"); break;
    case option_kind::json: EXPECT_TRUE(p.s.json); break;
    }
    // A -P name is looked up later; these run with the request after them.
    EXPECT_EQ(p.action, parse_action::run) << p.diag;
    EXPECT_EQ(p.s.request, 'I');
}

// Each row is an option of the parser, by its letter and by its long name,
// with an argument where the row reads one: it does what its kind says.
TEST(option_table_test, each_row_is_an_option_of_the_parser)
{
    int count = 0;
    const option_row *rows = option_rows(&count);
    ASSERT_GT(count, 0);
    std::set<char> letters, codes;
    std::set<std::string> names;
    std::set<option_kind> kinds;
    for (int i = 0; i < count; i++) {
        const option_row &r = rows[i];
        SCOPED_TRACE(r.letter != 0 ? written(r, false) : written(r, true));
        ASSERT_TRUE(r.letter != 0 || r.long_name != nullptr);
        for (bool long_form : {false, true}) {
            if (long_form ? r.long_name == nullptr : r.letter == 0)
                continue;
            std::vector<std::string> forms;
            std::string arg = argument_for(r.arg);
            if (r.arg == option_arg::none)
                forms = {written(r, long_form)};
            else if (long_form)
                forms = {written(r, true) + "=" + arg};
            else
                forms = {written(r, false) + arg};
            forms.push_back(written(r, long_form)); // the argument as the next word
            for (const std::string &form : forms) {
                SCOPED_TRACE(form);
                std::vector<std::string> words = {form};
                if (r.arg != option_arg::none && form == written(r, long_form))
                    words.push_back(arg);
                words.push_back(r.kind == option_kind::request ? "2:5020/1" : "-Q");
                argv_copy a(words);
                parsed p = parse(a);
                expect_taken(r, p);
                free_settings(&p.s);
            }
        }
        if (r.letter != 0) {
            EXPECT_EQ(option_by_letter(r.letter), &r);
            letters.insert(r.letter);
        }
        if (r.long_name != nullptr) {
            const char *arg = "unset";
            EXPECT_EQ(option_by_long_name(r.long_name, &arg), &r);
            EXPECT_EQ(arg, nullptr);
            names.insert(r.long_name);
        }
        if (r.kind == option_kind::request) {
            EXPECT_NE(r.handler, nullptr);
            EXPECT_NE(r.name, nullptr);
            codes.insert(r.code);
        } else {
            EXPECT_EQ(r.handler, nullptr);
            EXPECT_EQ(r.code, 0);
            EXPECT_TRUE(kinds.insert(r.kind).second) << "a second row of this kind";
        }
    }
    int with_letter = 0, with_name = 0, requests = 0;
    for (int i = 0; i < count; i++) {
        with_letter += rows[i].letter != 0;
        with_name += rows[i].long_name != nullptr;
        requests += rows[i].kind == option_kind::request;
    }
    EXPECT_EQ(letters.size(), static_cast<size_t>(with_letter));
    EXPECT_EQ(names.size(), static_cast<size_t>(with_name));
    EXPECT_EQ(codes.size(), static_cast<size_t>(requests));
    EXPECT_EQ(codes.count(code_login), 0u); // the login is no option's
    EXPECT_EQ(password_row().kind, option_kind::password);
}

// Letters and names that are no option's: no row, and no row taken from a
// part of a name.
TEST(option_table_test, other_letters_and_names_are_no_rows)
{
    for (char c : {'z', ':', '-', '=', '\0'})
        EXPECT_EQ(option_by_letter(c), nullptr) << c;
    const char *arg = "unset";
    for (const char *name : {"", "=", "=x", "hel", "helpme", "help=", "help=x", "json=1",
                             "password-fil", "password-files", "password", "Help", "h"}) {
        EXPECT_EQ(option_by_long_name(name, &arg), nullptr) << name;
        EXPECT_EQ(arg, nullptr) << name;
    }
    const option_row *r = option_by_long_name("password-file=a=b", &arg);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, option_kind::password_file);
    EXPECT_STREQ(arg, "a=b");
    r = option_by_long_name("password-file=", &arg);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(arg, "");
}

// Each row's usage lines begin with the option as it is written, at the
// start of the first line and behind the column on the others, and the
// -P line names the port used by default.
TEST(option_table_test, usage_lines_name_their_option)
{
    int count = 0;
    const option_row *rows = option_rows(&count);
    bool port_named = false;
    for (int i = 0; i < count; i++) {
        const option_row &r = rows[i];
        std::string usage = r.usage;
        SCOPED_TRACE(usage);
        std::string option = r.letter != 0 ? written(r, false) : written(r, true);
        ASSERT_FALSE(usage.empty());
        EXPECT_EQ(usage.back(), '\n');
        EXPECT_EQ(usage.compare(0, option.size(), option), 0);
        std::istringstream lines(usage);
        std::string line;
        std::getline(lines, line);
        EXPECT_TRUE(std::regex_match(line, std::regex(option + "(\\[[^ ]*\\]| [A-Za-z]+)?  +[^ ].*"))) << line;
        while (std::getline(lines, line))
            EXPECT_TRUE(std::regex_match(line, std::regex(" {15}[^ ].*"))) << line;
        if (r.kind == option_kind::port)
            port_named = usage.find(std::to_string(default_control_port) + ")") != std::string::npos;
    }
    EXPECT_TRUE(port_named);
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(in.good() || in.eof()) << path;
    return text.str();
}

std::set<std::string> words_of(const std::string &list)
{
    std::set<std::string> words;
    std::istringstream in(list);
    for (std::string w; in >> w;)
        words.insert(w);
    return words;
}

// The text assigned to name in a shell file: name=value or name="value".
std::string assigned(const std::string &file, const std::string &name)
{
    std::smatch m;
    if (!std::regex_search(file, m, std::regex("\\b" + name + "=(\"([^\"]*)\"|(\\S*))")))
        return "(not assigned)";
    return m[2].matched ? m[2].str() : m[3].str();
}

// What the table says the documents must hold.
struct table_view {
    std::set<std::string> options; // every letter and long name, as written
    std::set<std::string> short_options, long_options;
    std::string requests, need_words, with_argument, at_once; // letters, in table order
    std::set<std::string> request_options;
};

table_view view_of_table()
{
    table_view v;
    int count = 0;
    const option_row *rows = option_rows(&count);
    for (int i = 0; i < count; i++) {
        const option_row &r = rows[i];
        if (r.letter != 0) {
            v.short_options.insert(written(r, false));
            if (r.kind == option_kind::request) {
                v.requests += r.letter;
                if (r.words != words_used::none)
                    v.need_words += r.letter;
                v.request_options.insert(written(r, false));
            }
            if (r.arg != option_arg::none)
                v.with_argument += r.letter;
            if (r.kind == option_kind::help || r.kind == option_kind::version)
                v.at_once += r.letter;
        }
        if (r.long_name != nullptr)
            v.long_options.insert(written(r, true));
    }
    v.options = v.short_options;
    v.options.insert(v.long_options.begin(), v.long_options.end());
    return v;
}

std::set<char> letters_of(const std::string &text)
{
    return std::set<char>(text.begin(), text.end());
}

// The options the manual page's SYNOPSIS names: each word behind an "Fl"
// up to the next macro ("Fl h | v" names -h and -v).
std::set<std::string> synopsis_options(const std::string &page)
{
    std::set<std::string> names;
    size_t from = page.find("\n.Sh SYNOPSIS\n");
    if (from == std::string::npos)
        return names;
    size_t to = page.find("\n.Sh ", from + 1);
    std::istringstream lines(page.substr(from, to - from));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != '.')
            continue;
        std::istringstream words(line.substr(1));
        std::string w;
        bool flag = false;
        while (words >> w) {
            bool macro = w.size() == 2 && std::isupper(static_cast<unsigned char>(w[0])) &&
                         std::islower(static_cast<unsigned char>(w[1]));
            if (macro)
                flag = w == "Fl";
            else if (flag && w != "|")
                names.insert(w.compare(0, 2, "\\-") == 0 ? "--" + w.substr(2) : "-" + w);
        }
    }
    return names;
}

// The completions and the manual page (its SYNOPSIS and OPTIONS) know
// every option of the table, by letter and by long name, and no option
// that is no row: a row added or taken away shows here until all are told.
TEST(option_table_test, completions_and_manual_page_follow_the_table)
{
    const std::string top = TCMD_SOURCE_DIR;
    table_view t = view_of_table();

    // bash: the lists it offers and the letters it reads the line by.
    std::string bash = read_file(top + "/completion/tcmd.bash");
    EXPECT_EQ(words_of(assigned(bash, "_tcmd_options")), t.short_options);
    EXPECT_EQ(words_of(assigned(bash, "_tcmd_long_options")), t.long_options);
    EXPECT_EQ(letters_of(assigned(bash, "_tcmd_requests")), letters_of(t.requests));
    EXPECT_EQ(letters_of(assigned(bash, "_tcmd_need_words")), letters_of(t.need_words));
    EXPECT_EQ(letters_of(assigned(bash, "_tcmd_with_argument")), letters_of(t.with_argument));
    EXPECT_EQ(letters_of(assigned(bash, "_tcmd_at_once")), letters_of(t.at_once));

    // zsh: the option that each _arguments line describes, and the same
    // letter lists.
    std::string zsh = read_file(top + "/completion/_tcmd");
    std::set<std::string> described;
    std::regex option_line("^ *['\"](\\([^)]*\\))?(--?[A-Za-z][-A-Za-z]*)[-+=]*\\[",
                           std::regex::multiline);
    for (std::sregex_iterator m(zsh.begin(), zsh.end(), option_line), end; m != end; ++m)
        described.insert((*m)[2].str());
    EXPECT_EQ(described, t.options);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(zsh, m, std::regex("\\brequests=\\(([^)]*)\\)")));
    EXPECT_EQ(words_of(m[1].str()), t.request_options);
    EXPECT_EQ(letters_of(assigned(zsh, "_tcmd_requests")), letters_of(t.requests));
    EXPECT_EQ(letters_of(assigned(zsh, "_tcmd_with_argument")), letters_of(t.with_argument));

    // The manual page: the items of its OPTIONS list, each "Fl x" or "Fl \-name".
    std::string page = read_file(top + "/client/tcmd.1");
    EXPECT_EQ(synopsis_options(page), t.options);
    size_t from = page.find("\n.Sh OPTIONS\n");
    ASSERT_NE(from, std::string::npos);
    size_t to = page.find("\n.Sh ", from + 1);
    std::string section = page.substr(from, to - from);
    std::set<std::string> items;
    std::regex item("^\\.It (Fl .*)$", std::regex::multiline);
    for (std::sregex_iterator i(section.begin(), section.end(), item), end; i != end; ++i) {
        std::istringstream words((*i)[1].str());
        std::string w, previous;
        while (words >> w) {
            if (previous == "Fl")
                items.insert(w.compare(0, 2, "\\-") == 0 ? "--" + w.substr(2) : "-" + w);
            previous = w;
        }
    }
    EXPECT_EQ(items, t.options);
}

} // namespace
