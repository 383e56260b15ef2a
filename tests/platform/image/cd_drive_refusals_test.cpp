// Sources that are no disc this reads: each open fails at once, writes
// nothing, and names the cause.
#include "platform/cd_drive.h"
#include "tests/support/image_writers.h"
#include "tests/support/param_name.h"
#include "tests/support/test_disc.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Writes sources that cannot be served as a disc, maps drive D to each and checks that the open
// returns no handle and gives a reason with the expected words. The table covers broken sheets,
// unsupported audio files and damaged or oversized NRG images, built by the helpers here. A
// separate test covers FIFOs, sockets and a character device, which have to be made with system
// calls or exist already.
void be(std::string& s, uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i)
        s += char(v >> (8 * i));
}

// A disc-at-once NRG image of `tracks` one-sector audio tracks, its footer
// pointing at `chunk_offset` (the chunks' true offset unless given).
std::string nrg(int tracks, int64_t chunk_offset = -1)
{
    nrg_layout layout;
    layout.tracks.assign(size_t(tracks), nrg_track_layout{1, 0, false, ""});
    image_bytes file = nrg_build(layout).file;
    // The offset is the file's last 8 bytes, highest byte first, so i counts back from the end.
    // For 1 << 30, i = 3 puts 0x40 in the fourth byte from the end and the others become 0.
    if (chunk_offset >= 0)
        for (int i = 0; i < 8; ++i)
            file[file.size() - 1 - size_t(i)] = uint8_t(uint64_t(chunk_offset) >> (8 * i));
    return std::string(file.begin(), file.end());
}

// An empty file list leaves the source missing. The expected text is matched anywhere in the
// reason, so it should be words that only this cause would give.
struct refusal_case {
    const char* label;
    std::string source;             // file name of the drive's source
    std::vector<std::pair<std::string, std::string>> files;  // written beside it
    const char* expected;           // part of the reason
};

std::string wave_8bit_mono()
{
    std::string w = "RIFF";
    be(w, 0, 4);
    w += "WAVEfmt ";
    // The fmt chunk, lowest byte first: size 16, PCM, 1 channel, 44100 Hz, 44100 bytes a second, 1
    // byte a frame, 8 bits. The length 20 is needed because the literal is full of NUL bytes.
    w += std::string("\x10\0\0\0\x01\0\x01\0\x44\xAC\0\0\x44\xAC\0\0\x01\0\x08\0", 20);
    w += std::string("data\x04\0\0\0abcd", 12);
    return w;
}

std::vector<refusal_case> refusal_cases()
{
    const std::string sheet = "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    return {
        {"missing bin names the file", "disc.cue", {{"disc.cue", sheet}}, "audio.bin"},
        {"wave of another format", "disc.cue",
         {{"disc.cue", "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"},
          {"a.wav", wave_8bit_mono()}},
         "8-bit 44100 Hz 1-channel"},
        {"mp3 file type", "disc.cue",
         {{"disc.cue", "FILE \"a.mp3\" MP3\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"}, {"a.mp3", "x"}},
         "MP3"},
        {"not a cue sheet", "disc.cue", {{"disc.cue", "hello\n"}}, "not a cue sheet"},
        {"long name but no track", "disc.cue",
         {{"disc.cue", "FILE \"" + std::string(2000, 'a') + "\" BINARY\n"}}, "no TRACK"},
        {"toc naming a wave file", "disc.toc",
         {{"disc.toc", "CD_DA\nTRACK AUDIO\nFILE \"a.wav\" 0\n"}, {"a.wav", "RIFF"}}, "WAVE"},
        // A TRACK without a mode, or one whose mode a NUL byte hides, is
        // refused with the line.
        {"toc holding a nul byte", "disc.toc",
         {{"disc.toc", "CD_DA\nTRACK \0AUDIO\nFILE \"a.raw\" 0\n"s}, {"a.raw", "x"}},
         "line 2: a NUL byte"},
        {"toc track without a mode", "disc.toc",
         {{"disc.toc", "CD_DA\nTRACK AUDIO\nFILE \"a.raw\" 0\nTRACK // AUDIO\nFILE \"a.raw\" 0\n"},
          {"a.raw", "x"}},
         "line 4: TRACK without its mode (AUDIO, MODE1, ...)"},
        {"damaged nrg footer", "disc.nrg", {{"disc.nrg", std::string(64, 'x') + "NER5\xFF\xFF\xFF\xFF\0\0\0\x10"}},
         "damaged NRG"},
        {"nrg offset outside the file", "disc.nrg", {{"disc.nrg", nrg(2, 1 << 30)}}, "damaged NRG"},
        {"nrg of 120 tracks", "disc.nrg", {{"disc.nrg", nrg(120)}}, "120 tracks"},
        {"iso image", "disc.iso", {{"disc.iso", std::string(4096, '\0')}}, "not a disc image"},
        {"missing source", "absent.cue", {}, "no such file"},
    };
}

// A case as GoogleTest names its parameter: by its label.
void PrintTo(const refusal_case& c, std::ostream* os)
{
    *os << c.label;
}

class refused_sources : public ::testing::TestWithParam<refusal_case> {};

TEST_P(refused_sources, open_fails_naming_the_cause)
{
    const refusal_case& c = GetParam();
    const fs::path dir = test_scratch_dir();
    for (const auto& [name, content] : c.files)
        std::ofstream(dir / name, std::ios::binary) << content;
    const fs::path was = fs::current_path();
    fs::current_path(dir);
    const drive_mapping d('D', (dir / c.source).string());

    ::testing::internal::CaptureStderr();
    std::string reason;
    const cd_drive drive = cd_platform_drive();
    cd_drive_handle h = drive.ops->open(drive.env, "\\\\.\\D:", &reason);
    // Capture spans the mapping and the open, so a message printed by libcdio itself would show up
    // here as well.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(reason.find(c.expected), std::string::npos) << reason;
    // The reason must be a single line, and the empty stderr below shows that it is handed back
    // only through the string.
    EXPECT_EQ(reason.find('\n'), std::string::npos) << reason;
    EXPECT_EQ(err, "");

    fs::current_path(was);
}

INSTANTIATE_TEST_SUITE_P(sources, refused_sources, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& param_info) { return param_name(param_info.param.label); });

// A FIFO or a socket as the drive or as a FILE of the sheet is refused
// before anything opens it (an open of a FIFO waits for a writer).
TEST(refused_sources, fifo_and_socket_are_no_disc)
{
    const fs::path dir = test_scratch_dir();
    ASSERT_EQ(::mkfifo((dir / "drive.cue").c_str(), 0600), 0);
    // This FIFO is reached only through disc.cue, which is itself a regular file, so both the
    // source and a sheet's FILE are tested.
    ASSERT_EQ(::mkfifo((dir / "audio.bin").c_str(), 0600), 0);
    std::ofstream(dir / "disc.cue") << "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = (dir / "s.cue").string();
    // Strictly less, to leave room in the fixed sun_path array for the NUL that strcpy adds.
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sock_path.c_str());
    // bind creates the socket's entry in the folder; nothing needs to listen on it.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    const std::pair<std::string, const char*> sources[] = {
        {(dir / "drive.cue").string(), "FIFO"}, {(dir / "disc.cue").string(), "FIFO"},
        {sock_path, "socket"}, {"/dev/null", "character device"}};
    // No writer ever opens the FIFOs, so a drive that did open one for reading would hang this
    // test rather than fail it.
    for (const auto& [source, kind] : sources) {
        SCOPED_TRACE(source);
        const drive_mapping d('D', source);
        std::string reason;
        const cd_drive drive = cd_platform_drive();
        EXPECT_EQ(drive.ops->open(drive.env, "\\\\.\\D:", &reason), nullptr);
        EXPECT_NE(reason.find(kind), std::string::npos) << reason;
    }
    ::close(sock);
}

}  // namespace
