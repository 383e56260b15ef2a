// The few things cdaconv needs from the operating system, one file per
// platform (platform_posix.cpp, platform_win32.cpp), chosen by CMake.
#pragma once

#include <string>

// The folder of the running program, with no trailing separator; empty when
// it cannot be found.
std::string cli_program_folder();

// Whether standard error is a terminal (for the progress bar).
bool cli_stderr_is_terminal();

// Sets an environment variable of this process. Returns false on failure.
bool cli_set_environment(const char* name, const char* value);

// Puts standard output into binary mode (raw PCM output).
void cli_binary_stdout();

enum class cli_move_result { moved, exists, failed };

// Moves the finished file `from` to `to` in the same folder. Without
// `replace` it is moved only while no file has the name `to`, checked and
// done in one step, and answers `exists` otherwise. On `failed`, `error`
// says why.
cli_move_result cli_move_into_place(const std::string& from, const std::string& to, bool replace,
                                    std::string& error);

// The path separator that joins a folder and a file name.
inline constexpr char cli_path_separator = '/';
