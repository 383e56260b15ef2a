// Names on Windows: the limit counts UTF-16 units, and case is folded by the
// system (LCMapStringEx, upper case in the invariant locale), as NTFS
// compares names.
#include "cdaconv/os/os.h"

#include "platform/win32/windows_api.h"

namespace {

std::wstring wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace

size_t os_name_length(std::string_view name)
{
    return wide(std::string(name)).size();
}

std::string os_name_folded(const std::string& name)
{
    std::wstring text = wide(name);
    if (text.empty())
        return name;
    std::wstring upper(text.size(), L'\0');
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()),
                                upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    if (n <= 0)
        return name;
    upper.resize(static_cast<size_t>(n));
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, upper.data(), n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, upper.data(), n, out.data(), bytes, nullptr, nullptr);
    return out;
}
