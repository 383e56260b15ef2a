// Windows keeps pipes and devices out of the file system's names (\\.\pipe\,
// \\.\D:): a path that opens as a file is a file.
#include "platform/cd_source_check.h"

std::string cd_source_refusal(const char*)
{
    return {};
}
