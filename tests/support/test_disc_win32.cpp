// The Windows drive backend opens the drive letters themselves: no disc
// image can be put into one from here.
#include "tests/support/test_disc.h"

#include <gtest/gtest.h>

drive_mapping::drive_mapping(char letter, const std::string&)
{
    ADD_FAILURE() << "drive " << letter << ": disc images need the libcdio drive backend";
}

drive_mapping::drive_mapping(char letter) : drive_mapping(letter, {}) {}

drive_mapping::~drive_mapping() = default;
