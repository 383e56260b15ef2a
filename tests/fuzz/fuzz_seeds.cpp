// Writes the seed corpora of the fuzz targets into a folder, one subfolder a
// target:  fuzz_seeds OUT_DIR [FIXTURE_DIR]
// The DTS seeds take the first KiB of the fixtures' encoded streams when the
// fixture folder is given; the others are scripts written here.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/image_writers.h"
#include "tests/fuzz/dts_poison.h"

namespace fs = std::filesystem;

namespace {

struct script {
    std::vector<uint8_t> bytes;
    script& u8(unsigned v) { bytes.push_back(static_cast<uint8_t>(v)); return *this; }
    script& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8 & 0xFF); }
    script& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    script& u64(uint64_t v) { return u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)); }
    script& raw(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); return *this; }
};

bool write(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes)
{
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

std::vector<uint8_t> file_head(const fs::path& file, size_t n)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() > n)
        bytes.resize(n);
    return bytes;
}

// The drive's script (fuzz_drive::script): tracks of the given lengths from
// sector 0, numbered from `first`; faults when `faults`.
script& disc(script& s, const std::vector<unsigned>& lengths, unsigned first = 1, bool faults = false,
             int16_t short_by = 0)
{
    s.u8((faults ? 0x40 : 0) | (short_by != 0 ? 0x80 : 0));
    s.u8(first).u8(first + unsigned(lengths.size()) - 1).u8(unsigned(lengths.size())).u16(150);
    for (unsigned n : lengths)
        s.u8(1).u16(n);
    if (faults)
        s.u8(2).u32(40).u32(170).u8(1).u32(250);  // two refused sectors, gone from 250
    if (short_by != 0)
        s.u16(static_cast<uint16_t>(-short_by));
    return s;
}

void reader_seeds(const fs::path& dir, bool& ok)
{
    auto track_file = [](script& s, char a, char b) { s.u8(3).u8(unsigned(a)).u8(unsigned(b)); };
    script packets;  // a 300-sector track read to its end in packets
    track_file(packets, '0', '1');
    disc(packets, {300, 1000});
    for (int i = 0; i < 60; ++i)
        packets.u8(0).u8(0xC0);
    ok = write(dir, "packets", packets.bytes) && ok;

    script faults;  // refusals, a drive that goes away, short reads, moves
    track_file(faults, '0', '1');
    disc(faults, {400}, 1, true, 100);
    for (int i = 0; i < 20; ++i)
        faults.u8(0).u8(0x44).u16(1000).u8(2).u8(i % 5).u16(static_cast<unsigned>(i * 37)).u32(0xFFFFFFF0u);
    ok = write(dir, "faults", faults.bytes) && ok;

    script later;  // track 12 of a disc whose first track is 3
    track_file(later, '1', '2');
    disc(later, {300, 300, 300, 300, 300, 300, 300, 300, 300, 300, 300}, 3);
    for (int i = 0; i < 10; ++i)
        later.u8(1).u8(0x88).u16(5000).u8(2).u8(2).u16(3);
    ok = write(dir, "later_first_track", later.bytes) && ok;
}

void detect_seeds(const fs::path& dir, const std::vector<std::vector<uint8_t>>& streams, bool& ok)
{
    script header;  // the header at the track's first byte
    header.u8(15).u16(0).raw({fuzz_dts_header, fuzz_dts_header + sizeof fuzz_dts_header});
    ok = write(dir, "header", header.bytes) && ok;
    int i = 0;
    for (const auto& stream : streams) {
        script s;
        s.u8(15).u16(i % 2 ? 0x8000 + 9408 : 0).raw(stream);
        ok = write(dir, "fixture" + std::to_string(i++), s.bytes) && ok;
    }
}

// The fixtures' streams cut into packets of four sectors, and of odd sizes.
void decoder_seeds(const fs::path& dir, const std::vector<std::vector<uint8_t>>& streams, bool& ok)
{
    script header;
    header.u8(0).u16(sizeof fuzz_dts_header).raw({fuzz_dts_header, fuzz_dts_header + sizeof fuzz_dts_header});
    ok = write(dir, "header", header.bytes) && ok;
    int i = 0;
    for (const auto& stream : streams) {
        script s;
        s.u8(0);
        const size_t step = i % 2 ? 9408 : 1000 + size_t(i) * 111;
        for (size_t at = 0; at < stream.size(); at += step) {
            const size_t n = std::min(step, stream.size() - at);
            s.u16(unsigned(n)).raw({stream.begin() + long(at), stream.begin() + long(at + n)});
        }
        ok = write(dir, "fixture" + std::to_string(i++), s.bytes) && ok;
    }
}

// A RIFF track file, a disc of two tracks, sectors (a DTS stream or none),
// then reads with seeks among them.
void demuxer_seeds(const fs::path& dir, const std::vector<std::vector<uint8_t>>& streams, bool& ok)
{
    std::vector<uint8_t> riff(44, 0);
    std::memcpy(riff.data(), "RIFF", 4);
    std::memcpy(riff.data() + 8, "CDDA", 4);
    auto seed = [&](const std::string& name, const std::vector<uint8_t>& content, bool faults,
                    const std::vector<uint8_t>& file = {}) {
        const std::vector<uint8_t>& head = file.empty() ? riff : file;
        script s;
        s.u8(unsigned(head.size())).raw(head).u8(0);
        disc(s, {400, 900}, 1, faults, faults ? 700 : 0);
        s.u16(unsigned(content.size())).raw(content);
        for (int i = 0; i < 40; ++i) {
            s.u8(0);
            if (i % 8 == 7)
                s.u8(2).u8(unsigned(i) % 29);  // a seek, often to an extreme time
        }
        ok = write(dir, name, s.bytes) && ok;
    };
    seed("plain", {}, false);
    seed("faults", {}, true);
    // Files that are no track file: the probe refuses them, and an open
    // forced on them still reads only the drive.
    auto riff_of = [](const char* form, size_t size) {
        std::vector<uint8_t> bytes(size, 0);
        std::memcpy(bytes.data(), "RIFF", 4);
        std::memcpy(bytes.data() + 8, form, 4);
        return bytes;
    };
    seed("not_track_wav", {}, false, riff_of("WAVE", 44));
    seed("not_track_avi", {}, false, riff_of("AVI ", 90));
    seed("not_track_short", {}, false, riff_of("CDDA", 43));
    seed("not_track_text", {}, false, {'n', 'o', 't', ' ', 'a', ' ', 't', 'r', 'a', 'c', 'k', '\n'});
    int i = 0;
    for (const auto& stream : streams)
        seed("fixture" + std::to_string(i++), stream, false);
}

// Image files, each behind the byte that picks its kind (0 cue sheet, 1 TOC,
// 2 NRG), naming the data files the target writes beside them.
void image_seeds(const fs::path& dir, bool& ok)
{
    auto text = [&](const std::string& name, unsigned kind, const std::string& content) {
        std::vector<uint8_t> bytes{static_cast<uint8_t>(kind)};
        bytes.insert(bytes.end(), content.begin(), content.end());
        ok = write(dir, name, bytes) && ok;
    };
    text("cue_binary", 0,
         "REM GENRE Rock\nPERFORMER \"A\"\nFILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"x\"\n"
         "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 00:00:05\n    INDEX 01 00:00:08\n");
    text("cue_gaps", 0,
         "\xEF\xBB\xBF" "FILE \"DISC.BIN\" MOTOROLA\r\n  TRACK 03 AUDIO\r\n    PREGAP 00:00:02\r\n"
         "    INDEX 01 00:00:00\r\n    POSTGAP 00:00:01\r\n  TRACK 04 MODE1/2352\r\n    INDEX 01 00:00:06\r\n");
    text("cue_files", 0,
         "FILE \"disc.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
         "    INDEX 00 00:00:09\nFILE \"disc.bin\" BINARY\n    INDEX 01 00:00:00\n"
         "FILE \"disc.raw\" BINARY\n  TRACK 03 MODE1/2048\n    INDEX 01 00:00:00\n");
    // Hidden track-one audio in a file of its own; a data file of 2048-byte
    // sectors before the audio; PREGAP beside INDEX 00; a file ending inside
    // a sector.
    text("cue_hidden_track", 0,
         "FILE \"disc.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\nFILE \"disc.bin\" BINARY\n"
         "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 00:00:06\nFILE \"tail.bin\" BINARY\n"
         "    INDEX 01 00:00:00\n    INDEX 02 00:00:05\n");
    text("cue_data_first", 0,
         "FILE \"disc.raw\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\nFILE \"disc.bin\" BINARY\n"
         "  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:00:02\n  TRACK 03 AUDIO\n    PREGAP 00:00:01\n"
         "    INDEX 00 00:00:06\n    INDEX 01 00:00:08\n    POSTGAP 00:00:01\n");
    // CR line ends, quotes in titles, TRACK inside words, a Windows path.
    text("cue_cr_titles", 0,
         "TITLE \"THE B-SIDE TRACK 7 RECORDINGS\"\rPERFORMER \"Guns N' Roses\"\r"
         "FILE \"C:\\Rips\\Album\\disc.bin\" BINARY\r  TRACK 01 AUDIO\r    TITLE \"Don't\"\r"
         "    INDEX 01 00:00:00\r  TRACK 02 AUDIO\r    TITLE \"SOUNDTRACK\"\r    INDEX 01 00:00:04\r");
    {
        // UTF-16, little-endian, with its byte-order mark and CR LF.
        const std::string sheet = "FILE \"tail.bin\" BINARY\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                                  "  TRACK 02 AUDIO\r\n    INDEX 01 00:00:05\r\n";
        std::string utf16 = "\xFF\xFE";
        for (char c : sheet)
            utf16 += std::string{c, '\0'};
        text("cue_utf16", 0, utf16);
    }
    text("toc", 1,
         "CD_DA\n// comment\nTRACK AUDIO\nFILE \"disc.raw\" 0 00:00:06\nTRACK AUDIO\nCOPY\n"
         "FILE \"disc.raw\" 00:00:06 00:00:06\n");
    text("toc_read_cd", 1,
         "CD_DA\nCATALOG \"0123456789012\"\nCD_TEXT {\n  LANGUAGE_MAP {\n    0 : EN\n  }\n  LANGUAGE 0 {\n"
         "    TITLE \"A \\\"B\\\" C\"\n    SIZE_INFO { 0, 1, 3, 0, 8 }\n  }\n}\n"
         "TRACK AUDIO\nNO COPY\nISRC \"USABC0100001\"\nCD_TEXT { LANGUAGE 0 { TITLE \"One\" } }\n"
         "FILE \"disc.raw\" 0 00:00:04\nTRACK AUDIO\nFILE \"disc.raw\" 00:00:04 00:00:04\nSTART 00:00:01\n"
         "TRACK AUDIO\nFILE \"disc.raw\" 00:00:08 00:00:04\nSTART 00:00:02\n");
    text("toc_files", 1,
         "CD_ROM\nTRACK MODE1\nDATAFILE \"disc.bin\" 00:00:02\nZERO MODE1 00:00:01\n"
         "TRACK AUDIO\nPREGAP 00:00:01\nFILE \"disc.raw\" SWAP #8 0 1000\nSILENCE 300\n"
         "TRACK AUDIO\nAUDIOFILE \"disc.wav\" 00:00:02\nINDEX 00:00:01\n");
    // NRG images: disc-at-once with CD-Text, track-at-once in both footers.
    auto nrg = [&](const std::string& name, nrg_layout layout) {
        layout.lead_in = layout.old_footer ? layout.lead_in : 0;
        std::vector<uint8_t> seed{2};
        const image_bytes file = nrg_build(layout).file;
        seed.insert(seed.end(), file.begin(), file.end());
        ok = write(dir, name, seed) && ok;
    };
    nrg_layout dao;
    dao.tracks = {{2, 0, false, "USABC0100001"}, {2, 1, false, ""}, {2, 0, true, ""}};
    dao.mcn = "0123456789012";
    dao.with_text = true;
    dao.text = cd_text_packs({{0x80, 0, "Album"}, {0x81, 0, "Band"}, {0x80, 1, "One"}, {0x80, 2, "Two"}}, 3);
    nrg("nrg_dao_text", dao);
    nrg_layout tao;
    tao.tracks = {{2, 0, false, ""}, {3, 0, false, ""}};
    tao.track_at_once = true;
    nrg("nrg_tao", tao);
    tao.old_footer = true;
    nrg("nrg_tao_old_footer", tao);
}

// Response files: one pressing of three tracks, two pressings, and a
// mixed-mode disc's (the data track's entry zero).
void accuraterip_seeds(const fs::path& dir, bool& ok)
{
    const auto chunk = [](std::vector<uint8_t>& out, uint8_t tracks, uint32_t id) {
        out.push_back(tracks);
        for (uint32_t value : {id, id * 3, 0x1f0b7a03u})
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        for (uint8_t t = 0; t < tracks; ++t) {
            out.push_back(t == 0 ? 0 : static_cast<uint8_t>(10 + t));
            for (int i = 0; i < 8; ++i)
                out.push_back(t == 0 ? 0 : static_cast<uint8_t>(0x11 * (t + i)));
        }
    };
    std::vector<uint8_t> one, two, mixed;
    chunk(one, 3, 0x0001b3a4);
    chunk(two, 3, 0x0001b3a4);
    chunk(two, 3, 0x0001b3a4);
    chunk(mixed, 28, 0x00517a54);
    ok = write(dir, "one_pressing", one) && ok;
    ok = write(dir, "two_pressings", two) && ok;
    ok = write(dir, "mixed_mode", mixed) && ok;
}

// Disc texts with control characters and ill-formed UTF-8, and a rip log's
// shape.
void text_seeds(const fs::path& dir, bool& ok)
{
    const auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
    static const char controls[] = "A\0B\x1b[2J\a\r\n\tC\x7f\xc2\x9b" "D";
    ok = write(dir, "controls", bytes(std::string(controls, sizeof controls - 1))) && ok;
    ok = write(dir, "ill_formed", bytes("\xed\xa0\x80\xe0\x80\xaf\xf4\x90\x80\x80\xef\xbf\xbf\xc0\xaf\xe9")) && ok;
    ok = write(dir, "log", bytes("cdaconv 0.1.0 rip log\nDate:  x\nDrive: D:\n  drive: x\n  AccurateRip: x\n"
                                 "Disc:  1 track\n\nTracks\n\nD:\\Track01.cda\n  file:      a.wav\n"
                                 "  AccurateRip: v1 0, v2 0\n  verdict:   unchecked\n\nWarnings\n  none\n\n"
                                 "Result: 1 track, 1 written, 0 failed\nVerdict: x\n")) && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT_DIR [FIXTURE_DIR]\n");
        return 2;
    }
    const fs::path out = argv[1];
    std::vector<std::vector<uint8_t>> streams;
    if (argc > 2)
        for (const char* name : {"dts_stereo_be16.bin", "dts_stereo_le16.bin", "dts_stereo_be14.bin",
                                 "dts_stereo_le14.bin", "dts_51_le14.bin"})
            if (fs::exists(fs::path(argv[2]) / name))
                streams.push_back(file_head(fs::path(argv[2]) / name, 8192));

    bool ok = true;
    reader_seeds(out / "fuzz_track_reader", ok);
    detect_seeds(out / "fuzz_detect_dts", streams, ok);
    decoder_seeds(out / "fuzz_dts_decoder", streams, ok);
    demuxer_seeds(out / "fuzz_demuxer", streams, ok);
    image_seeds(out / "fuzz_image_open", ok);
    accuraterip_seeds(out / "fuzz_accuraterip", ok);
    text_seeds(out / "fuzz_text_clean", ok);
    if (!ok)
        std::fprintf(stderr, "fuzz_seeds: cannot write under %s\n", out.c_str());
    return ok ? 0 : 1;
}
