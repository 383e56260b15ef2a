// The option table that the parser reads, --help prints and the manual
// lists: every option once, and each one that takes a value refusing a
// command line that ends before it, by name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cdaconv/cli/cli.h"

namespace {

TEST(cli_option_table, names_every_option_once_with_a_line_of_help)
{
    std::set<std::string> names;
    for (const cli_option& option : cli_option_table()) {
        SCOPED_TRACE(option.name);
        EXPECT_TRUE(names.insert(option.name).second);
        if (option.alias != nullptr) {
            EXPECT_TRUE(names.insert(option.alias).second) << option.alias;
        }
        EXPECT_EQ(option.name[0], '-');
        ASSERT_NE(option.help, nullptr);
        EXPECT_NE(*option.help, '\0');
        EXPECT_EQ(std::string(option.help).find('\n'), std::string::npos);
    }
}

TEST(cli_option_table, a_value_missing_at_the_end_is_named)
{
    for (const cli_option& option : cli_option_table()) {
        if (option.value == nullptr)
            continue;
        SCOPED_TRACE(option.name);
        const char* argv[] = {"cdaconv", "D:\\Track01.cda", "out.wav", option.name};
        cli_options parsed;
        const std::string problem = cli_parse_options(4, argv, &parsed);
        EXPECT_EQ(problem.rfind(std::string(option.name) + " needs ", 0), 0u) << problem;
    }
}

TEST(cli_option_table, an_alias_is_its_option)
{
    for (const cli_option& option : cli_option_table()) {
        if (option.alias == nullptr)
            continue;
        SCOPED_TRACE(option.name);
        const char* by_name[] = {"cdaconv", option.name};
        const char* by_alias[] = {"cdaconv", option.alias};
        cli_options named, aliased;
        EXPECT_EQ(cli_parse_options(2, by_name, &named), cli_parse_options(2, by_alias, &aliased));
        EXPECT_EQ(named.mode, aliased.mode);
    }
}

}  // namespace
