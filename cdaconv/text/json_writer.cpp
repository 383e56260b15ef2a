#include "cdaconv/text/text.h"

#include <cmath>
#include <cstdio>

std::string json_quote(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void json_writer::key(const char* name)
{
    if (!first_)
        text_ += ", ";
    first_ = false;
    if (name != nullptr)
        text_ += json_quote(name) + ": ";
}

json_writer& json_writer::begin_object(const char* name)
{
    key(name);
    text_ += "{";
    first_ = true;
    return *this;
}

json_writer& json_writer::end_object()
{
    text_ += "}";
    first_ = false;
    return *this;
}

json_writer& json_writer::begin_array(const char* name)
{
    key(name);
    text_ += "[";
    first_ = true;
    return *this;
}

json_writer& json_writer::end_array()
{
    text_ += "]";
    first_ = false;
    return *this;
}

json_writer& json_writer::member(const char* name, const std::string& value)
{
    key(name);
    text_ += json_quote(value);
    return *this;
}

json_writer& json_writer::member(const char* name, int64_t value)
{
    key(name);
    text_ += std::to_string(value);
    return *this;
}

json_writer& json_writer::member(const char* name, double value)
{
    key(name);
    if (!std::isfinite(value)) {
        text_ += "null";
        return *this;
    }
    char number[32];
    std::snprintf(number, sizeof number, "%.6f", value);
    text_ += number;
    return *this;
}

json_writer& json_writer::member(const char* name, bool value)
{
    key(name);
    text_ += value ? "true" : "false";
    return *this;
}

json_writer& json_writer::null_member(const char* name)
{
    key(name);
    text_ += "null";
    return *this;
}
