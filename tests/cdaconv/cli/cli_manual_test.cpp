// The manual, cdaconv(1), and the option table agree: every option the
// parser takes has its entry in the manual's lists, and the manual lists no
// option the parser refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cdaconv/cli/cli.h"

namespace {

// An option as troff writes it: each hyphen "\-".
std::string troff_name(const char* name)
{
    std::string text;
    for (const char* c = name; *c != '\0'; ++c)
        text += *c == '-' ? std::string("\\-") : std::string(1, *c);
    return text;
}

TEST(cli_manual, lists_every_option_of_the_table_and_no_other)
{
    std::ifstream in(CDA_MANUAL);
    ASSERT_TRUE(in) << CDA_MANUAL;
    std::stringstream text;
    text << in.rdbuf();
    // The options the manual's lists give: those its entries (the line
    // after each .TP) name, ".BR \-h ", " \-\-help" naming two.
    std::set<std::string> listed;
    const std::regex entry(R"(\.TP\n(\.B[IR]? [^\n]*))");
    const std::regex option_word(R"((^|[ "])((\\-)+[A-Za-z0-9]+(\\-[A-Za-z0-9]+)*))");
    const std::string manual = text.str();
    for (auto e = std::sregex_iterator(manual.begin(), manual.end(), entry); e != std::sregex_iterator(); ++e) {
        const std::string line = (*e)[1];
        for (auto m = std::sregex_iterator(line.begin(), line.end(), option_word); m != std::sregex_iterator(); ++m)
            listed.insert((*m)[2]);
    }
    std::set<std::string> table;
    for (const cli_option& option : cli_option_table()) {
        table.insert(troff_name(option.name));
        if (option.alias != nullptr)
            table.insert(troff_name(option.alias));
    }
    for (const std::string& name : table)
        EXPECT_TRUE(listed.contains(name)) << name << " is not in the manual's lists";
    for (const std::string& name : listed)
        EXPECT_TRUE(table.contains(name)) << name << " is in the manual but cdaconv does not take it";
}

}  // namespace
