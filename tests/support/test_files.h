// Whole files as the tests read them: any file's bytes or text, and the
// generated fixtures (tests/fixtures) by name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The bytes of the file at `path`; none when it cannot be read (a test that
// needs the file fails on what it then lacks).
std::vector<uint8_t> read_file(const std::filesystem::path& path);

// The same as text.
std::string read_text(const std::filesystem::path& path);

// The bytes of the generated fixture `name` ("dts_stereo_le14.bin"); a
// missing fixture fails the test.
std::vector<uint8_t> fixture(const std::string& name);
