/*
 * Reads whole files through stream buffer iterators in binary mode, so line ends and zero bytes
 * arrive unchanged.
 */
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

std::vector<uint8_t> read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> fixture(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(CDA_FIXTURE_DIR) / name;
    std::ifstream in(path, std::ios::binary);
    // Marks the test failed but does not stop here: the caller still gets an empty vector.
    EXPECT_TRUE(in) << "missing fixture " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
