// The table of outputs: one row per container cdaconv writes. A new
// container is a file with its factory and a row here.
#include "cdaconv/output/output.h"

#include <cctype>

std::unique_ptr<audio_output> wav_output_create(const char* path, const audio_format& format, std::string& error);
std::unique_ptr<audio_output> flac_output_create(const char* path, const audio_format& format, std::string& error);
std::unique_ptr<audio_output> raw_output_create(const char* path, const audio_format& format, std::string& error);

namespace {

constexpr audio_output_kind output_kinds[] = {
    {
        .container = audio_container::wav,
        .name = "wav",
        .extension = "wav",
        .create = wav_output_create,
        .header_bytes = 44,
        .writes_behind = true,
        .completes_behind = false,
    },
    {
        .container = audio_container::flac,
        .name = "flac",
        .extension = "flac",
        .create = flac_output_create,
        .header_bytes = 0,
        .writes_behind = false,
        .completes_behind = true,
    },
    {
        .container = audio_container::raw,
        .name = nullptr,
        .extension = nullptr,
        .create = raw_output_create,
        .header_bytes = 0,
        .writes_behind = false,
        .completes_behind = false,
    },
};

bool same_letters(std::string_view a, const char* b)
{
    if (b == nullptr || a.size() != std::char_traits<char>::length(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

}  // namespace

const audio_output_kind& audio_output_kind_of(audio_container kind)
{
    for (const audio_output_kind& k : output_kinds)
        if (k.container == kind)
            return k;
    return output_kinds[0];
}

const audio_output_kind* audio_output_kind_named(std::string_view name)
{
    for (const audio_output_kind& k : output_kinds)
        if (k.name != nullptr && name == k.name)
            return &k;
    return nullptr;
}

const audio_output_kind* audio_output_kind_for_file(std::string_view output)
{
    if (output == "-")
        return &audio_output_kind_of(audio_container::raw);
    const size_t dot = output.rfind('.');
    const size_t slash = output.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return nullptr;
    for (const audio_output_kind& k : output_kinds)
        if (same_letters(output.substr(dot + 1), k.extension))
            return &k;
    return nullptr;
}

std::unique_ptr<audio_output> audio_output_create(audio_container kind, const char* path,
                                                  const audio_format& format, std::string& error)
{
    if (format.channels < 1 || format.sample_rate < 1) {
        error = "no audio format to write";
        return nullptr;
    }
    return audio_output_kind_of(kind).create(path, format, error);
}
