#include "cdrom/cd_track_reader.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_drive.h"

TEST(cd_track_reader, opens_first_track_of_four_minutes)
{
    scripted_drive disc({18000, 300});
    cd_track_reader reader(disc.drive());
    EXPECT_EQ(reader.open_track("D:\\Track01.cda"), cd_track_status::ok);
    EXPECT_EQ(reader.first_sector, 0);
    EXPECT_EQ(reader.last_sector, 17999);
    EXPECT_EQ(reader.duration_seconds(), 240);
}
