// What a disc says of itself (CD-Text, ISRCs, the catalog number) from each
// kind of image, through the program to --info --json, the rip log, FLAC's
// comments (as metaflac lists them) and WAV's INFO chunk (as ffprobe reads
// it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "platform/cd_geometry.h"
#include "tests/cdaconv/cdaconv_support.h"
#include "tests/support/image_writers.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

// The text every image of the table holds, in UTF-8.
constexpr char album[] = "Caf\xC3\xA9 Songs";
constexpr char band[] = "A Band";
constexpr char catalog[] = "0123456789012";
// Its 25 characters do not fit the 12 text bytes of a CD-Text pack, so in the Nero image the title
// has to be joined from several packs.
constexpr char first_title[] = "A rather long first title";
constexpr char isrc1[] = "USABC0100001";

// Binary mode keeps the bytes as they are, and the temporary stream closes before the function
// returns, so the file is complete for the program that reads it next.
void write_bytes(const std::string& path, const image_bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One way to store the same disc. The expectations are shared by all the images, so a new writer
// must give the same titles, performers, catalog number and ISRC.
struct text_image {
    const char* name;
    // Writes the image into `folder` and returns its path.
    std::string (*write)(const std::string& folder);
    bool songwriter;  // the image gives track 1 a songwriter
};

// Two tracks of 600 sectors: INDEX 01 00:08:00 is 8 * 75 = 600, half of the audio. The accented
// letter is the single byte E9 here and has to come out as the two bytes C3 A9 of `album`. Track 1
// names no performer, so that the disc's has to stand in for it.
std::string write_cue(const std::string& folder)
{
    write_bytes(folder + "/audio.bin", seeded_audio(1200, 3));
    // Latin-1 text, as older sheets hold it.
    std::ofstream(folder + "/disc.cue", std::ios::binary)
        << "REM GENRE Pop\nCATALOG " << catalog << "\nTITLE \"Caf\xE9 Songs\"\nPERFORMER \"" << band << "\"\n"
        << "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"" << first_title << "\"\n"
        << "    SONGWRITER \"Someone\"\n    ISRC " << isrc1 << "\n    INDEX 01 00:00:00\n"
        << "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    PERFORMER \"Guest\"\n    INDEX 01 00:08:00\n";
    return folder + "/disc.cue";
}

std::string write_toc(const std::string& folder)
{
    // cdrdao takes raw samples with the high byte first, so the bytes are exchanged against those
    // of the cue sheet's file.
    write_bytes(folder + "/data.bin", byte_swapped(seeded_audio(1200, 3)));
    // The FILE lines give a start and a length: track 1 is the first eight seconds of data.bin,
    // track 2 the next eight. The text is UTF-8 here, unlike the cue sheet's, and track 1 again
    // has no performer of its own.
    std::ofstream(folder + "/disc.toc")
        << "CD_DA\nCATALOG \"" << catalog << "\"\n"
        << "CD_TEXT {\n  LANGUAGE_MAP {\n    0 : EN\n  }\n  LANGUAGE 0 {\n    TITLE \"" << album
        << "\"\n    PERFORMER \"" << band << "\"\n  }\n}\n"
        << "TRACK AUDIO\nISRC \"" << isrc1 << "\"\nCD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"" << first_title
        << "\"\n    SONGWRITER \"Someone\"\n  }\n}\nFILE \"data.bin\" 0 00:08:00\n"
        << "TRACK AUDIO\nCD_TEXT {\n  LANGUAGE 0 {\n    TITLE \"Two\"\n    PERFORMER \"Guest\"\n  }\n}\n"
        << "FILE \"data.bin\" 00:08:00 00:08:00\n";
    return folder + "/disc.toc";
}

std::string write_nrg(const std::string& folder)
{
    nrg_layout layout;
    layout.tracks = {{600, 0, false, isrc1}, {600, 0, false, ""}};
    layout.mcn = catalog;
    layout.with_text = true;
    // Each entry is a CD-Text pack type, a track and the text: 0x80 is a title, 0x81 a performer,
    // 0x82 a songwriter, and track 0 stands for the disc. Unlike the other two images, this one
    // names the band as track 1's performer outright. The text is Latin-1.
    layout.text = cd_text_packs({{0x80, 0, "Caf\xE9 Songs"}, {0x81, 0, band}, {0x80, 1, first_title},
                               {0x80, 2, "Two"}, {0x81, 1, band}, {0x81, 2, "Guest"}, {0x82, 1, "Someone"}},
                              2);
    write_bytes(folder + "/disc.nrg", nrg_build(layout).file);
    return folder + "/disc.nrg";
}

// The same disc in three forms; the test runs the whole path from listing to tags for each.
const text_image text_images[] = {
    {"cue sheet", write_cue, true},
    {"cdrdao TOC", write_toc, true},
    {"Nero image", write_nrg, true},
};

// The comments of a FLAC file, as metaflac lists them, by name: their UTF-8
// bytes, whatever the locale (metaflac would convert them to its charset).
std::map<std::string, std::string> flac_tags(const std::string& path)
{
    const program_run run = run_program("metaflac", {"--no-utf8-convert", "--export-tags-to=-", path});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::map<std::string, std::string> tags;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            tags[line.substr(0, eq)] = line.substr(eq + 1);
    return tags;
}

// A WAV file's INFO tags as ffprobe reads them, by its names.
std::map<std::string, std::string> wav_tags(const std::string& path)
{
    // nw=1 leaves out the section lines around the tags, so each tag is a line of its own, such as
    // TAG:title=Two.
    const program_run run =
        run_program("ffprobe", {"-v", "error", "-show_entries", "format_tags", "-of", "default=nw=1", path});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::map<std::string, std::string> tags;
    std::istringstream in(run.out);
    const std::regex tag(R"(TAG:(\w+)=(.*))");
    std::smatch m;
    // regex_match needs the whole line to fit, so anything ffprobe prints besides tags is ignored.
    for (std::string line; std::getline(in, line);)
        if (std::regex_match(line, m, tag))
            tags[m[1].str()] = m[2].str();
    return tags;
}

// `expression` is Python over the parsed document `d`. Indexing a key that is not there raises an
// error and fails the exit status check, so a field that may be absent has to be asked for with
// get(), whose None is printed as <absent>.
std::string json_field(const std::string& json, const std::string& expression)
{
    // The JSON goes in as an argument of its own, not as part of the script, so quotes and
    // backslashes in it need no escaping.
    const program_run run = run_program(
        "python3", {"-c", "import json, sys; d = json.loads(sys.argv[1]); v = " + expression +
                              "; print('<absent>' if v is None else v)",
                    json});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The first line without its newline, which print() adds.
    return run.out.substr(0, run.out.find('\n'));
}

class cdaconv_disc_text : public cdaconv_folders {};

TEST_F(cdaconv_disc_text, reaches_the_listing_the_log_and_the_tags)
{
    for (const text_image& image : text_images) {
        SCOPED_TRACE(image.name);
        const std::string in = fresh_folder(std::string("in-") + image.name[0]);
        const std::string path = image.write(in);

        const program_run info = run_program(CDACONV, {"-d", path, "--info", "--json"});
        ASSERT_EQ(info.exit_code, 0) << info.err;
        // Text in any of the three forms is read without a warning.
        EXPECT_EQ(info.err, "");
        EXPECT_EQ(json_field(info.out, "d['title']"), album);
        EXPECT_EQ(json_field(info.out, "d['performer']"), band);
        EXPECT_EQ(json_field(info.out, "d['catalog']"), catalog);
        EXPECT_EQ(json_field(info.out, "d['tracks'][0]['title']"), first_title);
        EXPECT_EQ(json_field(info.out, "d['tracks'][0]['isrc']"), isrc1);
        EXPECT_EQ(json_field(info.out, "d['tracks'][0]['songwriter']"), "Someone");
        // Track 2 has a performer of its own, which must win over the disc's.
        EXPECT_EQ(json_field(info.out, "d['tracks'][1]['performer']"), "Guest");
        // A field without a value is absent.
        EXPECT_EQ(json_field(info.out, "d['tracks'][1].get('isrc')"), "<absent>");
        EXPECT_EQ(json_field(info.out, "d['tracks'][1].get('songwriter')"), "<absent>");

        const std::string flac = fresh_folder(std::string("flac-") + image.name[0]);
        const program_run rip = run_program(CDACONV, {"-q", "-d", path, "--all", flac, "--format", "flac"});
        ASSERT_EQ(rip.exit_code, 0) << rip.err;
        // Not const, because operator[] is used to look names up: a tag that is missing reads as
        // an empty string and fails its comparison.
        std::map<std::string, std::string> tags = flac_tags(flac + "/Track01.flac");
        EXPECT_EQ(tags["TITLE"], first_title);
        // For the cue sheet and the TOC this is the disc's performer, filled in because the track
        // has none.
        EXPECT_EQ(tags["ARTIST"], band);
        EXPECT_EQ(tags["ALBUM"], album);
        EXPECT_EQ(tags["ALBUMARTIST"], band);
        // The songwriter of the image becomes the COMPOSER comment.
        EXPECT_EQ(tags["COMPOSER"], "Someone");
        EXPECT_EQ(tags["TRACKNUMBER"], "1");
        EXPECT_EQ(tags["TRACKTOTAL"], "2");
        EXPECT_EQ(tags["ISRC"], isrc1);
        EXPECT_EQ(tags["CATALOGNUMBER"], catalog);
        tags = flac_tags(flac + "/Track02.flac");
        EXPECT_EQ(tags["ARTIST"], "Guest");
        // Absence is tested with count(), since a lookup with operator[] would itself add the
        // name. The map was replaced for this track, so nothing of track 1 remains in it.
        EXPECT_EQ(tags.count("ISRC"), 0u);
        EXPECT_EQ(tags.count("COMPOSER"), 0u);
        EXPECT_EQ(tags.count("PRE_EMPHASIS"), 0u);

        const std::vector<uint8_t> bytes = read_file(flac + "/rip.log");
        const std::string log(bytes.begin(), bytes.end());
        // Each line is searched for together with its newline, so a value with anything after it
        // does not pass. The labels' padding is part of the match.
        for (const std::string& line : {std::string("Title:     ") + album, std::string("Catalog:   ") + catalog,
                                        std::string("  title:      ") + first_title,
                                        std::string("  ISRC:       ") + isrc1})
            EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << "\n" << log;

        const std::string wav = fresh_folder(std::string("wav-") + image.name[0]);
        // Without --format the tracks are written as WAV.
        const program_run wav_rip = run_program(CDACONV, {"-q", "-d", path, "--all", wav});
        ASSERT_EQ(wav_rip.exit_code, 0) << wav_rip.err;
        tags = wav_tags(wav + "/Track01.wav");
        // These are ffprobe's own lower-case names for the INFO entries, not the ones stored in
        // the file.
        EXPECT_EQ(tags["title"], first_title);
        EXPECT_EQ(tags["artist"], band);
        EXPECT_EQ(tags["album"], album);
        EXPECT_EQ(tags["track"], "1");
    }
}

TEST_F(cdaconv_disc_text, a_tag_given_replaces_the_discs_and_a_plain_disc_gives_none)
{
    const std::string path = write_cue(folder);
    // The sheet has both an album title and a genre, Pop, so both tags given here compete with one
    // from the disc. `album` is in lower case to show that the name is matched whatever its case.
    const program_run rip = run_program(
        CDACONV, {"-q", "-d", path, "1", out + "/one.flac", "--tag", "album=Mine",
                  "--tag", "GENRE=Jazz"});
    ASSERT_EQ(rip.exit_code, 0) << rip.err;
    std::map<std::string, std::string> tags = flac_tags(out + "/one.flac");
    // Had the given tag been added beside the disc's, ALBUM would still read as the disc's title,
    // because the map tells names apart by case.
    EXPECT_EQ(tags["ALBUM"], "Mine");
    EXPECT_EQ(tags["GENRE"], "Jazz");
    // A field that no --tag names keeps the disc's value.
    EXPECT_EQ(tags["TITLE"], first_title);

    // A sheet without any text: no field, no word about it.
    std::ofstream(folder + "/plain.cue") << "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    // plain.cue uses the audio.bin that write_cue left in the folder, so the sheets differ in
    // their text and tracks but not in their audio.
    const program_run info = run_program(CDACONV, {"-d", folder + "/plain.cue", "--info", "--json"});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    EXPECT_EQ(info.err, "");
    // The quotes belong to the search, so that only a whole JSON key or string counts, not a
    // longer word that contains one of these.
    for (const char* absent : {"\"title\"", "\"performer\"", "\"catalog\"", "\"isrc\""})
        EXPECT_EQ(info.out.find(absent), std::string::npos) << absent;
    const program_run plain = run_program(CDACONV, {"-q", "-d", folder + "/plain.cue", "1", out + "/plain.flac"});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    tags = flac_tags(out + "/plain.flac");
    // The sum is zero only if none of the three is present; an empty TITLE comment would count as
    // one.
    EXPECT_EQ(tags.count("TITLE") + tags.count("ALBUM") + tags.count("ISRC"), 0u);
}

}  // namespace

namespace {

// A sheet of three tracks (300, 300 and 600 sectors) with these titles.
std::string write_titled_cue(const std::string& folder, const image_bytes& audio, const char* const titles[3])
{
    write_bytes(folder + "/audio.bin", audio);
    std::ofstream out(folder + "/disc.cue", std::ios::binary);
    out << "TITLE \"Album\"\nFILE \"audio.bin\" BINARY\n";
    const char* starts[] = {"00:00:00", "00:04:00", "00:08:00"};
    for (int i = 0; i < 3; ++i)
        out << "  TRACK 0" << i + 1 << " AUDIO\n    TITLE \"" << titles[i] << "\"\n    INDEX 01 " << starts[i] << "\n";
    return folder + "/disc.cue";
}

// Whether the file holds the image's sectors [first, first + count) whole.
bool holds_sectors(const std::string& path, const image_bytes& audio, size_t first, size_t count)
{
    const std::vector<uint8_t> file = read_file(path);
    const std::string bytes(file.begin(), file.end());
    const std::string want(audio.begin() + static_cast<long>(first * 2352),
                           audio.begin() + static_cast<long>((first + count) * 2352));
    return bytes.find(want) != std::string::npos;
}

}  // namespace

TEST_F(cdaconv_disc_text, names_never_share_a_file_and_fit_the_system)
{
    const image_bytes audio = seeded_audio(1200, 7);
    const std::string long_title(250, 'L');  // 254 bytes with ".wav", under the limit
    const struct {
        const char* titles[3];
        const char* name_template;
        const char* before;  // a file in the folder before the run, or null
        std::vector<std::string> names;
    } rows[] = {
        // Track 3's suffixed name is track 1's title; -y replaces only the
        // file that was there before the run, with track 1.
        {{"X (Track03)", "X", "X"}, "%t", "X (Track03).wav",
         {"X (Track03).wav", "X.wav", "X (Track03 2).wav"}},
        // Case folded beyond ASCII.
        {{"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "Z"}, "%t", nullptr,
         {"\xC3\xA9t\xC3\xA9.wav", "\xC3\x89T\xC3\x89 (Track02).wav", "Z.wav"}},
        // Without %n: track 1 keeps the plain name on a disc with no hidden track.
        {{"a", "b", "c"}, "%A", nullptr, {"Album.wav", "Album (Track02).wav", "Album (Track03).wav"}},
        // A long name whose temporary would pass the limit.
        {{long_title.c_str(), "b", "c"}, "%t", nullptr, {long_title + ".wav", "b.wav", "c.wav"}},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.names[0]);
        const std::string in = fresh_folder("names-in-" + std::to_string(index));
        const std::string to = fresh_folder("names-out-" + std::to_string(index++));
        const std::string cue = write_titled_cue(in, audio, row.titles);
        if (row.before != nullptr)
            std::ofstream(to + "/" + row.before) << "old";
        const program_run rip =
            run_program(CDACONV, {"-q", "-y", "-d", cue, "--name", row.name_template, "--all", to});
        ASSERT_EQ(rip.exit_code, 0) << rip.err;
        const size_t first[] = {0, 300, 600}, count[] = {300, 300, 600};
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(holds_sectors(to + "/" + row.names[i], audio, first[i], count[i])) << row.names[i];
        size_t entries = 0;
        for (const auto& entry : fs::directory_iterator(to)) {
            (void)entry;
            ++entries;
        }
        EXPECT_EQ(entries, 5u);  // three tracks, rip.log, disc.cue; no temporary
        const std::vector<uint8_t> sheet_bytes = read_file(to + "/disc.cue");
        const std::string sheet(sheet_bytes.begin(), sheet_bytes.end());
        for (const std::string& name : row.names)
            EXPECT_NE(sheet.find("FILE \"" + name + "\" WAVE"), std::string::npos) << sheet;
    }
}
