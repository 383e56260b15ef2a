/*
 * Keeps one table of contents per drive letter, so that track files can be served from a table
 * handed over beforehand without opening a drive. Storing, dropping and reading a table all happen
 * under one lock.
 */
#include "framework/format/track_file_tables.h"

#include <mutex>
#include <optional>

#include "framework/framework_host.h"
#include "platform/cd_track_path.h"

namespace {

constexpr int drive_letters = 26;

std::mutex tables_lock;
std::optional<cd_toc> tables[drive_letters];

int letter_index(char letter)
{
    // Both cases of a letter share a slot: 'd' and 'D' give 3.
    const char upper = letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
    return upper >= 'A' && upper <= 'Z' ? upper - 'A' : -1;
}

}  // namespace

void host_track_files_from_toc(char letter, const cd_toc* toc)
{
    const int index = letter_index(letter);
    if (index < 0)
        return;
    std::lock_guard lock(tables_lock);
    if (toc != nullptr)
        tables[index] = *toc;
    else
        tables[index].reset();
}

bool track_file_from_handed_table(const char* path, uint8_t out[cd_track_file_size], bool* found)
{
    const int index = letter_index(cd_path_drive_letter(path));
    if (index < 0)
        return false;
    // Held until the bytes are built, because the table is read in place and another thread could
    // replace it.
    std::lock_guard lock(tables_lock);
    if (!tables[index])
        return false;
    *found = cd_track_file_bytes(*tables[index], cd_track_number(path), out);
    return true;
}
