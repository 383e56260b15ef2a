// A GoogleTest parameter name made from a case's label.
#pragma once

#include <cctype>
#include <string>

// The label with every character that is not a letter or a digit made '_'.
inline std::string param_name(std::string label)
{
    for (char& c : label)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return label;
}
