#include "tests/win32/emulated_cd_drive.h"

#include "framework/format/track_file.h"
#include "platform/cd_geometry.h"
#include "platform/win32/windows_cdrom.h"
#include "tests/support/test_disc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Distance in sectors between the marks of a sparse image: one of 25000 sectors is marked at 0,
// 10000 and 20000, and the rest stays unwritten.
constexpr uint32_t sparse_mark_every = 10000;

std::string drive_settings_path()
{
    return emulated_drive_folder() + "\\drive";
}

std::string windows_path(const std::string& linux_path)
{
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(linux_path.c_str(), sizeof full, full, nullptr);
    // For a buffer that is too small the call returns the size it needs, so a result of sizeof
    // full or more means `full` holds no path.
    return n > 0 && n < sizeof full ? std::string(full, n) : linux_path;
}

std::string cue_path(const emulated_disc& disc)
{
    if (!disc.image.empty())
        return windows_path(disc.image);
    return emulated_drive_folder() + "\\discs\\" + disc.name + ".cue";
}

std::string bin_path(const emulated_disc& disc)
{
    const std::string cue = cue_path(disc);
    // Swaps the last three characters, so the path must end in a three-letter extension: disc.cue
    // becomes disc.bin.
    return cue.substr(0, cue.size() - 3) + "bin";
}

// The image's cue sheet numbers its tracks from `first`.
std::string renumber_tracks(const std::string& cue, int first)
{
    std::string text;
    std::ifstream in(cue, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        int number = 0;
        // Only TRACK lines match; FILE and INDEX lines are copied unchanged. With first = 5, track
        // 3 becomes track 07. The line is rewritten whole, so the track type always becomes AUDIO.
        if (std::sscanf(line.c_str(), "  TRACK %d", &number) == 1) {
            char head[32];
            std::snprintf(head, sizeof head, "  TRACK %02d AUDIO", number - 1 + first);
            line = head;
        }
        text += line + "\n";
    }
    // The same file is truncated next, so the reader has to let go of it first.
    in.close();
    std::ofstream out(cue, std::ios::binary | std::ios::trunc);
    out << text;
    return out ? std::string() : "cannot write " + cue;
}

// The marked sectors of a sparse image.
std::string mark_sparse(const emulated_disc& disc)
{
    uint32_t total = 0;
    for (uint32_t sectors : disc.track_sectors)
        total += sectors;
    // Opening for both input and output keeps the existing content and fails if there is no file,
    // so the image must already have been written.
    std::fstream bin(bin_path(disc), std::ios::binary | std::ios::in | std::ios::out);
    uint8_t sector[cd_sector_bytes];
    for (uint32_t s = 0; s < total; s += sparse_mark_every) {
        fill_marked_sector(s, sector);
        bin.seekp(static_cast<std::streamoff>(s) * cd_sector_bytes);
        bin.write(reinterpret_cast<const char*>(sector), sizeof sector);
    }
    return bin ? std::string() : "cannot mark " + bin_path(disc);
}

std::string write_settings(const emulated_disc& disc, const drive_faults& faults)
{
    // A fault that is off gets no line: a negative sector, an empty string or a delay of 0.
    // Without a disc the cue line is left out. Since the file is replaced whole, earlier faults do
    // not linger.
    std::string text = "cda-emulated-drive\n";
    if (!faults.no_disc)
        text += "cue " + (disc.image.empty() ? "discs/" + disc.name + ".cue" : disc.image) + "\n";
    if (faults.refuse_sector >= 0)
        text += "refuse " + std::to_string(faults.refuse_sector) + "\n";
    if (faults.gone_sector >= 0)
        text += "gone " + std::to_string(faults.gone_sector) + "\n";
    if (!faults.model.empty())
        text += "faults " + faults.model + "\n";
    if (faults.delay_ms > 0)
        text += "delay-ms " + std::to_string(faults.delay_ms) + "\n";
    if (!faults.full_folder.empty()) {
        // "Z:\tmp\full" becomes "/tmp/full"; the folder must therefore begin with a drive letter
        // and a colon.
        std::string linux_folder = faults.full_folder.substr(2);  // Z: is the Linux file system's root
        for (char& c : linux_folder)
            c = c == '\\' ? '/' : c;
        text += "full-folder " + linux_folder + "\n";
    }
    // Rewritten in place: the drive stays the same file.
    std::ofstream out(drive_settings_path(), std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the text, so the check that follows also catches a write that fails only at
    // that point.
    out.close();
    return out ? std::string() : "cannot write " + drive_settings_path();
}

// The table of contents as wine's CD-ROM layer gives it, after a media check
// so that no table of an earlier disc is kept.
std::string read_drive_toc(cd_toc& toc)
{
    HANDLE drive = CreateFileA("\\\\.\\D:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (drive == INVALID_HANDLE_VALUE)
        return "D: does not open";
    DWORD bytes = 0;
    // The result is ignored: whether there is a usable disc is decided by the table read that
    // follows.
    DeviceIoControl(drive, IOCTL_CDROM_CHECK_VERIFY, nullptr, 0, nullptr, 0, &bytes, nullptr);
    const BOOL read = DeviceIoControl(drive, IOCTL_CDROM_READ_TOC, nullptr, 0, &toc, sizeof toc, &bytes, nullptr);
    CloseHandle(drive);
    return read ? std::string() : "D: gives no table of contents";
}

std::string log_path()
{
    return drive_settings_path() + ".log";
}

void count_drive_log(cdaconv_result& result)
{
    std::ifstream in(log_path());
    // The log is a sequence of word pairs, event and process id. The id is read only to step over
    // it, so events of all processes are counted together, and other events are skipped.
    for (std::string event; in >> event;) {
        std::string pid;
        in >> pid;
        result.drive_opens += event == "open";
        result.drive_closes += event == "close";
        result.subchannel_reads += event == "subchannel";
    }
}

std::string write_image(const emulated_disc& disc)
{
    std::vector<disc_image_track> tracks = disc.content;
    uint32_t start = 0;
    // Explicit content takes precedence: the loop then runs over an empty list and the track
    // lengths are not used. Otherwise `start` adds up the lengths, so marks count from the start
    // of the disc.
    for (uint32_t sectors : disc.content.empty() ? disc.track_sectors : std::vector<uint32_t>{}) {
        disc_image_track track{sectors, nullptr};
        if (!disc.sparse)
            track = marked_track(sectors, start);
        tracks.push_back(track);
        start += sectors;
    }
    std::string error = write_bin_cue(cue_path(disc), tracks);
    // The writer has numbered the tracks from 1. Renumbering and marking both edit files that
    // exist only after it has succeeded.
    if (error.empty() && disc.first_track != 1)
        error = renumber_tracks(cue_path(disc), disc.first_track);
    if (error.empty() && disc.sparse)
        error = mark_sparse(disc);
    return error;
}

}  // namespace

std::string emulated_drive_folder()
{
    const char* drive = std::getenv("CDA_EMULATED_DRIVE");
    if (drive == nullptr)
        return {};
    char full[MAX_PATH];
    const DWORD n = GetFullPathNameA(drive, sizeof full, full, nullptr);
    const std::string path(full, n);
    // Only the folder part of the variable is kept. The settings file is always the one named
    // "drive" in that folder, whatever file name the variable ends in.
    return path.substr(0, path.find_last_of('\\'));
}

std::string emulated_drive_insert(const emulated_disc& disc, const drive_faults& faults)
{
    if (emulated_drive_folder().empty())
        return "CDA_EMULATED_DRIVE is not set (run under tools/wine/run-wine-cd-drive)";
    std::error_code ec;
    fs::create_directories(emulated_drive_folder() + "\\discs", ec);
    std::string error;
    if (disc.image.empty())
        error = write_image(disc);
    // Faults stay off for now, because a missing disc or a refused read could spoil the table of
    // contents needed below.
    if (error.empty())
        error = write_settings(disc, {});
    cd_toc toc{};
    if (error.empty())
        error = read_drive_toc(toc);
    if (!error.empty())
        return error;

    // Track files of the previous disc must go, or a shorter disc would still show the extra
    // tracks. files_in returns a finished list, so deleting does not disturb the search.
    const std::string root = "D:\\";
    for (const std::string& old : files_in(root))
        DeleteFileA((root + old).c_str());
    // Entries are indexed from the first track: on a disc that starts at track 5, track 6 is entry
    // 1.
    for (int track = toc.first_track; track <= toc.last_track; ++track) {
        // Windows shows no track file for a data track.
        if ((toc.entries[track - toc.first_track].control_adr & cd_toc_control_data) != 0)
            continue;
        uint8_t bytes[cd_track_file_size];
        if (!cd_track_file_bytes(toc, track, bytes))
            return "no track file for track " + std::to_string(track);
        char name[16];
        std::snprintf(name, sizeof name, "Track%02d.cda", track);
        std::ofstream(root + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    return emulated_drive_set_faults(disc, faults);
}

std::string emulated_drive_set_faults(const emulated_disc& disc, const drive_faults& faults)
{
    // Replaces all settings, so `disc` must be the inserted one, and any fault not set in `faults`
    // is switched off.
    return write_settings(disc, faults);
}

emulated_disc emulated_disc_of(const std::string& cue)
{
    emulated_disc disc;
    disc.image = cue;
    std::ifstream in(windows_path(cue));
    std::vector<uint32_t> starts;
    for (std::string line; std::getline(in, line);) {
        unsigned m = 0, s = 0, f = 0;
        int number = 0;
        // Only a TRACK line ahead of the first INDEX 01 counts, which gives the number of the
        // first track.
        if (std::sscanf(line.c_str(), " TRACK %d", &number) == 1 && starts.empty())
            disc.first_track = number;
        if (std::sscanf(line.c_str(), " INDEX 01 %u:%u:%u", &m, &s, &f) == 3)
            starts.push_back((m * 60 + s) * cd_sectors_per_second + f);
    }
    std::error_code ec;
    // The image's end serves as one more start, so the last track gets a length too: starts 0, 301
    // and 1301 with an end of 1378 give 301, 1000 and 77 sectors.
    starts.push_back(static_cast<uint32_t>(fs::file_size(bin_path(disc), ec) / cd_sector_bytes));
    for (size_t i = 0; i + 1 < starts.size(); ++i)
        disc.track_sectors.push_back(starts[i + 1] - starts[i]);
    return disc;
}

std::string emulated_disc_bin(const emulated_disc& disc)
{
    return bin_path(disc);
}

void emulated_drive_log_clear()
{
    DeleteFileA(log_path().c_str());
}

emulated_drive_use emulated_drive_log()
{
    // Borrows the result type of a cdaconv run for its counters; no process is involved.
    cdaconv_result counted;
    count_drive_log(counted);
    return {counted.drive_opens, counted.drive_closes};
}

uint32_t emulated_disc_track_start(const emulated_disc& disc, int track)
{
    // Adds up the tracks before `track`: with first track 5 and lengths 301 and 1000, track 7
    // starts at 1301. One past the last track gives the disc's total length.
    uint32_t start = 0;
    for (int t = disc.first_track; t < track; ++t)
        start += disc.track_sectors[static_cast<size_t>(t - disc.first_track)];
    return start;
}

std::string compare_wav_with_disc(const std::string& wav, const emulated_disc& disc, uint64_t offset,
                                  uint64_t bytes)
{
    std::ifstream out(wav, std::ios::binary);
    // Expects the plain 44-byte layout with the data chunk at byte 36 and its size at 40. Bytes 22
    // and 34 are the low bytes of the channel count and the bits per sample.
    uint8_t header[44];
    if (!out.read(reinterpret_cast<char*>(header), sizeof header))
        return wav + ": no WAV header";
    uint32_t data_bytes = 0;
    std::memcpy(&data_bytes, header + 40, 4);
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0 ||
        std::memcmp(header + 36, "data", 4) != 0 || header[22] != 2 || header[34] != 16)
        return wav + ": not a 16-bit stereo WAV file";
    if (data_bytes != bytes)
        return wav + ": " + std::to_string(data_bytes) + " data bytes, expected " + std::to_string(bytes);
    std::ifstream image(bin_path(disc), std::ios::binary);
    // `offset` is in bytes of the BIN file, which has no header, so it equals the sector times
    // 2352 for a range that starts on a sector.
    image.seekg(static_cast<std::streamoff>(offset));
    std::vector<char> a(1 << 20), b(1 << 20);
    for (uint64_t done = 0; done < bytes;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(a.size(), bytes - done));
        if (!out.read(a.data(), static_cast<std::streamsize>(n)))
            return wav + ": ends at data byte " + std::to_string(done);
        if (!image.read(b.data(), static_cast<std::streamsize>(n)))
            return "the image ends at byte " + std::to_string(offset + done);
        if (std::memcmp(a.data(), b.data(), n) != 0) {
            size_t i = 0;
            // Needs no bound: memcmp has just found a difference within these n bytes.
            while (a[i] == b[i])
                ++i;
            return wav + ": data byte " + std::to_string(done + i) + " differs from the image's byte " +
                   std::to_string(offset + done + i);
        }
        done += n;
    }
    // Behind the samples at most the LIST/INFO chunk of the track's tags,
    // whole, and nothing else.
    const std::string rest{std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()};
    uint32_t list_bytes = 0;
    if (rest.size() >= 12)
        std::memcpy(&list_bytes, rest.data() + 4, 4);
    // A chunk's size leaves out its own 8-byte head, so a 34-byte rest must state 26.
    if (!rest.empty() && (rest.size() < 12 || rest.compare(0, 4, "LIST") != 0 || rest.compare(8, 4, "INFO") != 0 ||
                          uint64_t(list_bytes) + 8 != rest.size()))
        return wav + ": bytes after the data chunk that are no LIST/INFO chunk";
    uint32_t riff_bytes = 0;
    std::memcpy(&riff_bytes, header + 4, 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the samples and
    // whatever follows them. One sector with a 34-byte LIST chunk gives 2422.
    if (uint64_t(riff_bytes) != 36 + bytes + rest.size())
        return wav + ": a RIFF size of " + std::to_string(riff_bytes) + " bytes";
    return {};
}

cdaconv_process start_cdaconv(const std::vector<std::string>& arguments, const std::string& log_name,
                              unsigned long creation_flags, void* standard_output, void* standard_error)
{
    cdaconv_process started;
    started.log = emulated_drive_folder() + "\\" + log_name;
    char program[MAX_PATH];
    GetFullPathNameA(CDACONV_PATH, sizeof program, program, nullptr);
    std::wstring command = L"\"" + utf16(program) + L"\"";
    for (const std::string& argument : arguments)
        command += L" \"" + utf16(argument) + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE log = CreateFileW(utf16(started.log).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = standard_output != nullptr ? static_cast<HANDLE>(standard_output) : log;
    startup.hStdError = standard_error != nullptr ? static_cast<HANDLE>(standard_error) : log;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, creation_flags, nullptr, nullptr, &startup,
                       &info)) {
        CloseHandle(info.hThread);
        started.process = info.hProcess;
        started.id = info.dwProcessId;
    }
    CloseHandle(log);
    return started;
}

cdaconv_result wait_cdaconv(cdaconv_process& started)
{
    cdaconv_result result;
    if (started.process == nullptr) {
        result.output = "cdaconv.exe did not start";
        return result;
    }
    // There is no time limit: a cdaconv that never ends blocks the test.
    WaitForSingleObject(started.process, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(started.process, &code);
    CloseHandle(started.process);
    // Marks the handle as used up, so a second wait reports a failed start instead of using a
    // closed handle.
    started.process = nullptr;
    result.exit_code = static_cast<int>(code);
    std::ifstream in(started.log, std::ios::binary);
    result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Windows would refuse to delete the file while this stream has it open.
    in.close();
    DeleteFileA(started.log.c_str());
    count_drive_log(result);
    return result;
}

cdaconv_result run_cdaconv(const std::vector<std::string>& arguments)
{
    // Clears the drive's log so that the counts belong to this run alone. Callers of start_cdaconv
    // have to do this themselves.
    DeleteFileA(log_path().c_str());
    cdaconv_process started = start_cdaconv(arguments, "cdaconv.out");
    return wait_cdaconv(started);
}

std::string read_wav(const std::string& path, wav_pcm& out)
{
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return path + ": not a WAV file";
    for (char head[8]; in.read(head, sizeof head);) {
        uint32_t size = 0;
        std::memcpy(&size, head + 4, 4);
        // Chunks are padded to an even length: a size of 5 takes up 6 bytes, and skipping the pad
        // byte would misplace the next head.
        std::vector<char> body(size + (size & 1));
        if (!in.read(body.data(), static_cast<std::streamsize>(body.size())))
            return path + ": a chunk ends early";
        if (std::memcmp(head, "fmt ", 4) == 0 && size >= 16) {
            out.channels = static_cast<uint8_t>(body[2]);
            if (static_cast<uint8_t>(body[14]) != 16)
                return path + ": not 16-bit";
        } else if (std::memcmp(head, "data", 4) == 0) {
            // Two bytes make one sample, so an odd last byte is dropped.
            out.samples.resize(size / 2);
            std::memcpy(out.samples.data(), body.data(), out.samples.size() * 2);
            // Returns at the first data chunk, so the format must come before it. `out.channels`
            // is not reset here; the check works only if the caller passes it in as 0.
            return out.channels > 0 ? std::string() : path + ": data before the format";
        }
    }
    return path + ": no data chunk";
}

std::wstring utf16(const std::string& text)
{
    // The first call only measures. With an explicit length no terminator is counted, so n is
    // exactly the number of UTF-16 units.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

bool file_exists(const std::string& path)
{
    // Also true for a folder, since any attributes count.
    return GetFileAttributesW(utf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> files_in(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    // The pattern is appended directly, so `folder` must end in a separator, as "D:\" does.
    HANDLE search = FindFirstFileW(utf16(folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        const int n = WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, nullptr, 0, nullptr, nullptr);
        // A length of -1 makes the count include the terminator, so the name is one shorter. The
        // second call puts that terminator where the string keeps its own.
        std::string name(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name.data(), n, nullptr, nullptr);
        names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}
