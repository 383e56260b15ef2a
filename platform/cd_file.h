// The files of disc images as the platform reads them: opened by a UTF-8
// name, read at any offset, their folders listed. pread and opendir on
// Linux (cd_file_posix.cpp); ReadFile and FindFirstFileW with the name in
// wide characters on Windows (win32/cd_file_win32.cpp), so that a name
// outside the ANSI code page opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using cd_file_handle = intptr_t;
inline constexpr cd_file_handle cd_file_closed = -1;

// Opens `path` for reading: a handle, or cd_file_closed with the system's
// words for why in *error ("No such file or directory").
cd_file_handle cd_file_open(const std::string& path, std::string* error);
void cd_file_close(cd_file_handle file);

// The size of an opened regular file; false for anything else (a folder,
// a device).
bool cd_file_regular_size(cd_file_handle file, uint64_t* size);

// Reads `bytes` at `offset` into `out`; false unless all of them came.
bool cd_file_read_at(cd_file_handle file, uint64_t offset, size_t bytes, uint8_t* out);

// Whether anything has the name `path` (a link to nothing too).
bool cd_file_exists(const std::string& path);

// The names in `folder` (UTF-8); none when it cannot be listed.
std::vector<std::string> cd_folder_names(const std::string& folder);

// Whether `c` separates the folders of a path: '/', and on Windows '\' too.
bool cd_file_separator(char c);
