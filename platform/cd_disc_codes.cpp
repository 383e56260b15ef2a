#include "platform/cd_disc_codes.h"

namespace {

bool codes_all(const std::string& s, const char* set)
{
    return !s.empty() && s.find_first_not_of(set) == std::string::npos;
}

bool codes_upper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool codes_digit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

bool cd_isrc_form(const std::string& isrc)
{
    if (isrc.size() != 12 || !codes_upper(isrc[0]) || !codes_upper(isrc[1]))
        return false;
    for (size_t i = 2; i < 5; ++i)
        if (!codes_upper(isrc[i]) && !codes_digit(isrc[i]))
            return false;
    for (size_t i = 5; i < 12; ++i)
        if (!codes_digit(isrc[i]))
            return false;
    return true;
}

bool cd_catalog_form(const std::string& catalog)
{
    return catalog.size() == 13 && codes_all(catalog, "0123456789");
}

bool cd_code_none(const std::string& code)
{
    return codes_all(code, "0");
}
