// Drive letters as the libcdio drive backend finds them: CDA_DRIVE_X.
#include "tests/support/test_disc.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include "platform/cd_track_path.h"

namespace {

std::string variable_of(char letter)
{
    char name[cd_drive_variable_size];
    cd_drive_variable(letter, name);
    return name;
}

// Before the first test, every drive letter the environment leaves unmapped
// becomes no drive, so no test falls back to the machine's own drive.
class unmapped_drives_environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            const std::string name = variable_of(letter);
            if (getenv(name.c_str()) == nullptr)
                setenv(name.c_str(), no_drive_source().c_str(), 1);
        }
    }
};

[[maybe_unused]] ::testing::Environment* const unmapped_drives =
    ::testing::AddGlobalTestEnvironment(new unmapped_drives_environment);

}  // namespace

drive_mapping::drive_mapping(char letter, const std::string& source) : drive_mapping(letter)
{
    setenv(variable_.c_str(), source.c_str(), 1);
}

drive_mapping::drive_mapping(char letter) : variable_(variable_of(letter))
{
    if (const char* previous = getenv(variable_.c_str())) {
        had_previous_ = true;
        previous_ = previous;
    }
    unsetenv(variable_.c_str());
}

drive_mapping::~drive_mapping()
{
    if (had_previous_)
        setenv(variable_.c_str(), previous_.c_str(), 1);
    else
        unsetenv(variable_.c_str());
}
