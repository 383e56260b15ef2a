// dts_pack --packing be16|le16|be14|le14 INPUT OUTPUT
// Writes the DTS stream INPUT (16-bit big-endian words, as an encoder writes
// it) in the given packing.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/dts_pack/dts_packing.h"

namespace {

int usage()
{
    std::fputs("usage: dts_pack --packing be16|le16|be14|le14 INPUT OUTPUT\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // The four arguments are positional, so argc is 5 with the program name and the option must
    // come first. A malformed command line exits with 2, while I/O and conversion failures exit
    // with 1.
    if (argc != 5 || std::strcmp(argv[1], "--packing") != 0)
        return usage();
    const auto packing = dts_packing_from_name(argv[2]);
    if (!packing)
        return usage();

    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "dts_pack: cannot open %s\n", argv[3]);
        return 1;
    }
    const std::vector<uint8_t> input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    std::vector<uint8_t> output;
    std::string error;
    // The whole conversion happens in memory before OUTPUT is opened with truncation, so input
    // that is rejected leaves an existing OUTPUT file untouched.
    if (!dts_repack(input, *packing, output, error)) {
        std::fprintf(stderr, "dts_pack: %s: %s\n", argv[3], error.c_str());
        return 1;
    }

    std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(output.data()), static_cast<std::streamsize>(output.size()));
    // Closing flushes buffered bytes, so the single check after it covers a failed open, write or
    // flush.
    out.close();
    if (!out) {
        std::fprintf(stderr, "dts_pack: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
