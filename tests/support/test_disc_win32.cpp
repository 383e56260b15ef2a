// Drive letters as the Windows drive backend finds them: CDA_DRIVE_X names a
// disc image, and a letter without the variable is the machine's own drive
// of that letter (so no letter is made no drive here: the tests of real
// drives need them).
#include "tests/support/test_disc.h"

#include <stdlib.h>

#include "platform/cd_track_path.h"

namespace {

std::string variable_of(char letter)
{
    char name[cd_drive_variable_size];
    cd_drive_variable(letter, name);
    return name;
}

}  // namespace

drive_mapping::drive_mapping(char letter, const std::string& source) : drive_mapping(letter)
{
    _putenv_s(variable_.c_str(), source.c_str());
}

drive_mapping::drive_mapping(char letter) : variable_(variable_of(letter))
{
    if (const char* previous = getenv(variable_.c_str())) {
        had_previous_ = true;
        previous_ = previous;
    }
    // An empty value removes the variable.
    _putenv_s(variable_.c_str(), "");
}

drive_mapping::~drive_mapping()
{
    _putenv_s(variable_.c_str(), had_previous_ ? previous_.c_str() : "");
}
