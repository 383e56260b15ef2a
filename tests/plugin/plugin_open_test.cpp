// What plugin_open registers, the records it registers, and what the built
// library shows the loader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "framework/framework_faults.h"
#include "tests/framework/format/registered_records.h"
#include "tests/plugin/plugin_harness.h"

namespace {

// The lines a shell command prints.
std::vector<std::string> command_lines(const std::string& command)
{
    std::vector<std::string> lines;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return lines;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        lines.push_back(text);
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return lines;
}

}  // namespace

TEST(plugin_open, registers_each_record_once_and_hands_back_a_close_that_returns_0)
{
    ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
    // A second load calls plugin_open of the same library again.
    host_plugin* again = nullptr;
    char error[512] = "";
    ASSERT_EQ(host_load_plugin(CDA_PLUGIN_PATH, &again, error, sizeof error), 0) << error;

    EXPECT_EQ(count_formats("CDA"), 1);
    EXPECT_EQ(count_codecs("cda_audio"), 1);

    const plugin_close_fn close = host_plugin_close_callback(again);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close(nullptr), 0);
    AVCodecContext untouched{};
    untouched.channels = 7;
    EXPECT_EQ(close(&untouched), 0);
    EXPECT_EQ(untouched.channels, 7);
    // The decoder's close is the same function.
    EXPECT_EQ(close, avcodec_find_decoder(CODEC_ID_CDA)->close);
}

namespace {

std::vector<std::string> registrations;

void note_registration(const char* list, const char* name)
{
    registrations.push_back(std::string(list) + " " + name);
}

}  // namespace

// The decoder first, then the format; a second plugin_open after other
// records were registered behind the plug-in's registers nothing again, so
// the framework's lists (which a repeat of an earlier record cuts short)
// keep every record, each once.
TEST(plugin_open, registers_the_decoder_then_the_format_and_a_second_call_cuts_no_list)
{
    ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
    host_watch_format_registrations(note_registration);
    host_watch_codec_registrations(note_registration);
    host_plugin* again = nullptr;
    char error[512] = "";
    // The plug-in's records are the last of their lists: registering them
    // again links nothing new.
    ASSERT_EQ(host_load_plugin(CDA_PLUGIN_PATH, &again, error, sizeof error), 0) << error;
    EXPECT_EQ(registrations, (std::vector<std::string>{"codec cda_audio", "format CDA"}));

    static AVCodec later_codec{};
    later_codec.name = "later_audio";
    later_codec.id = static_cast<CodecID>(0x7E58);
    static AVInputFormat later_format{};
    later_format.name = "LATER";
    register_avcodec(&later_codec);
    av_register_input_format(&later_format);
    registrations.clear();
    ASSERT_EQ(host_load_plugin(CDA_PLUGIN_PATH, &again, error, sizeof error), 0) << error;
    host_watch_format_registrations(nullptr);
    host_watch_codec_registrations(nullptr);
    EXPECT_EQ(registrations, std::vector<std::string>{});
    EXPECT_EQ(count_formats("CDA"), 1);
    EXPECT_EQ(count_codecs("cda_audio"), 1);
    EXPECT_EQ(count_formats("LATER"), 1);
    EXPECT_EQ(count_codecs("later_audio"), 1);
    EXPECT_NE(avcodec_find_decoder(CODEC_ID_DTS), nullptr);
}

TEST(plugin_open, cda_format_record)
{
    ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
    const AVInputFormat* f = av_find_input_format("CDA");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->long_name, "CDA format");
    EXPECT_EQ(f->priv_data_size, 16);
    EXPECT_NE(f->read_probe, nullptr);
    EXPECT_NE(f->read_header, nullptr);
    EXPECT_NE(f->read_packet, nullptr);
    EXPECT_NE(f->read_close, nullptr);
    EXPECT_NE(f->read_seek, nullptr);
    ASSERT_NE(f->read_timestamp, nullptr);
    // No AVFMT_NOFILE: the framework opens the track file for the format.
    EXPECT_EQ(f->flags, 0);
    // Later libavformat 52 builds seek through read_seek2 when it is set, and
    // av_metadata_conv reads metadata_conv; the oldest keep their next where
    // read_seek2 is.
    EXPECT_EQ(f->read_seek2, nullptr);
    EXPECT_EQ(f->metadata_conv, nullptr);

    // The timestamp lookup reads none of its arguments.
    int64_t pos = 1234;
    EXPECT_EQ(f->read_timestamp(nullptr, 5, &pos, 99), AV_NOPTS_VALUE);
    EXPECT_EQ(f->read_timestamp(nullptr, -1, nullptr, INT64_MIN), AV_NOPTS_VALUE);
    EXPECT_EQ(pos, 1234);
}

TEST(plugin_open, cda_audio_decoder_record)
{
    ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
    const AVCodec* c = avcodec_find_decoder(CODEC_ID_CDA);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "cda_audio");
    EXPECT_EQ(c->type, CODEC_TYPE_AUDIO);
    EXPECT_EQ(static_cast<uint32_t>(c->id), 0xA0434441u);
    EXPECT_EQ(c->priv_data_size, 1);
    EXPECT_NE(c->init, nullptr);
    EXPECT_EQ(c->encode, nullptr);  // no encoder the framework could pick
    EXPECT_NE(c->close, nullptr);
    EXPECT_NE(c->decode, nullptr);
    EXPECT_EQ(c->capabilities, 2);
}

TEST(plugin_open, probe_claims_track_files_alone)
{
    ASSERT_NO_FATAL_FAILURE(load_cda_plugin());
    const AVInputFormat* f = av_find_input_format("CDA");
    ASSERT_NE(f, nullptr);

    // The head of a track file as Windows shows it: track 1 at 0:02:00, 4:00:00 long.
    const std::string cdda = std::string("RIFF\x24\0\0\0CDDAfmt \x18\0\0\0\x01\0\x01\0", 24) +
                             std::string("\x12\x34\x56\x78\0\0\0\0\x50\x46\0\0\0\x02\0\0\0\0\x04\0", 20);
    const std::string wav = std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + std::string(28, '\0');
    const std::string avi = std::string("RIFF\x00\x10\x00\x00" "AVI LIST", 16) + std::string(2032, '\0');
    const std::string cdxa = std::string("RIFF\x00\x10\x00\x00" "CDXAfmt ", 16) + std::string(2032, '\0');
    struct probe_case {
        std::string buf;
        int size;
        int score;
    } cases[] = {
        {cdda, 44, 100},
        {cdda + std::string(2000, 'x'), 2044, 100},
        {cdda.substr(0, 43), 43, 0},
        {wav, 44, 0},
        {wav + std::string(2000, 'x'), 2044, 0},
        {avi, 2048, 0},
        {cdxa, 2048, 0},
        {cdda.substr(0, 8) + "CDDB" + cdda.substr(12), 44, 0},
        {cdda.substr(0, 8) + "cdda" + cdda.substr(12), 44, 0},
        {"RIFX" + cdda.substr(4), 44, 0},
        {"XIFF" + cdda.substr(4), 44, 0},
        {"RXFF" + cdda.substr(4), 44, 0},
        {"RIXF" + cdda.substr(4), 44, 0},
        {"riff" + cdda.substr(4), 44, 0},
        {std::string(2048, '\0'), 2048, 0},
        {"", 0, 0},
    };
    for (const probe_case& c : cases) {
        std::vector<unsigned char> padded(c.buf.begin(), c.buf.end());
        padded.resize(padded.size() + 32, 0);
        AVProbeData probe{"not/a/track/name.wav", padded.data(), c.size};
        EXPECT_EQ(f->read_probe(&probe), c.score) << "size " << c.size << ", starting "
                                                  << c.buf.substr(0, 4) << " " << (c.buf.size() >= 12 ? c.buf.substr(8, 4) : "");
    }
}

// The loader sees plugin_open and nothing else.
TEST(cda_plg, exports_plugin_open_alone)
{
    const std::vector<std::string> lines = command_lines(std::string("nm -D --defined-only '") + CDA_PLUGIN_PATH + "'");
    std::set<std::string> names;
    for (const std::string& line : lines) {
        const size_t space = line.rfind(' ');
        names.insert(space == std::string::npos ? line : line.substr(space + 1));
    }
    EXPECT_EQ(names, std::set<std::string>{"plugin_open"});
}

// Loading runs no code of the plug-in: none of its translation units has a
// dynamic initialiser (GCC names those _GLOBAL__sub_I_<file>).
TEST(cda_plg, has_no_static_initialisers)
{
    const std::vector<std::string> lines = command_lines(std::string("nm '") + CDA_PLUGIN_PATH + "'");
    ASSERT_FALSE(lines.empty()) << "nm found no symbols in " << CDA_PLUGIN_PATH;
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("_GLOBAL__sub_I_"), std::string::npos) << line;
}
