// The files an interrupt removes: any number held at once, each until its
// holder lets it go, a freed place taken again, and paths too long to keep
// holding none.
#include "cdaconv/os/os.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> seen;

void note(const char* path)
{
    seen.emplace_back(path);
}

std::vector<std::string> registered()
{
    seen.clear();
    os_interrupt_cleanup_each(note);
    std::sort(seen.begin(), seen.end());
    return seen;
}

TEST(interrupt_cleanup, holds_any_number_of_files_until_each_is_let_go)
{
    ASSERT_EQ(registered(), std::vector<std::string>{});
    std::vector<os_interrupt_cleanup> held;
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) {
        paths.push_back("/tmp/out/.Track" + std::to_string(100 + i) + ".wav.part");
        held.emplace_back(paths.back());
    }
    EXPECT_EQ(registered(), paths);

    // Every other one committed; a moved-from holder holds nothing.
    std::vector<std::string> left;
    for (size_t i = 0; i < held.size(); ++i) {
        if (i % 2 == 0)
            held[i].reset();
        else
            left.push_back(paths[i]);
    }
    os_interrupt_cleanup moved = std::move(held[1]);
    EXPECT_EQ(registered(), left);

    // New files take the freed places; none is reported twice.
    {
        os_interrupt_cleanup again("/tmp/out/.again.part");
        std::vector<std::string> with = left;
        with.push_back("/tmp/out/.again.part");
        std::sort(with.begin(), with.end());
        EXPECT_EQ(registered(), with);
    }
    EXPECT_EQ(registered(), left);

    // A path the handler's buffer cannot hold is not kept (nor cut short).
    const os_interrupt_cleanup too_long(std::string(os_cleanup_path_bytes, 'x'));
    EXPECT_EQ(registered(), left);
    held.clear();
    moved.reset();
    EXPECT_EQ(registered(), std::vector<std::string>{});
}

}  // namespace
