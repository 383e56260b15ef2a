#include "platform/cd_track_path.h"

#include <cctype>
#include <cstring>

void cd_device_path(const char* path, char out[7])
{
    std::memcpy(out, "\\\\.\\", 4);
    size_t n = 0;
    while (n < 2 && path[n] != '\0') {
        out[4 + n] = path[n];
        ++n;
    }
    out[4 + n] = '\0';
}

int32_t cd_track_number(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr || dot - path < 2)
        return 0;
    // Track12.cda gives 12, but Track1.cda starts at the k and gives 0. Two characters keep the
    // value below 100.
    const char* p = dot - 2;
    while (p < dot && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (p < dot && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    int32_t value = 0;
    while (p < dot && *p >= '0' && *p <= '9')
        value = value * 10 + (*p++ - '0');
    if (negative)
        value = -value;
    return value < 1 ? 0 : value;
}

bool cd_track_path_hidden(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    if (dot == nullptr || dot - path < 2)
        return false;
    const char* p = dot - 2;
    while (p < dot && *p == ' ')
        ++p;
    if (p == dot)
        return false;
    while (p < dot && *p == '0')
        ++p;
    return p == dot;
}

char cd_device_drive_letter(const char* device_path)
{
    if (std::strncmp(device_path, "\\\\.\\", 4) != 0)
        return 0;
    const unsigned char letter = static_cast<unsigned char>(device_path[4]);
    // The letter test comes first: a path that ends after the prefix fails there, before anything
    // behind its terminator is read.
    if (!std::isalpha(letter) || device_path[5] != ':' || device_path[6] != '\0')
        return 0;
    return static_cast<char>(std::toupper(letter));
}

char cd_path_drive_letter(const char* path)
{
    char device[7];
    cd_device_path(path, device);
    return cd_device_drive_letter(device);
}

void cd_drive_variable(char letter, char out[cd_drive_variable_size])
{
    std::memcpy(out, "CDA_DRIVE_X", cd_drive_variable_size);
    // Eleven characters and the terminator fill the 12 bytes, so size - 2 is the X.
    out[cd_drive_variable_size - 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
}
