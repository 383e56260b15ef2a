#include "cdaconv/output/output.h"
#include "cdaconv/output/write_behind.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "cdaconv/os/os.h"

namespace fs = std::filesystem;

namespace {

constexpr const char temporary_suffix[] = ".part";

// What libFLAC appends to the name of a file whose metadata it rewrites
// through a copy; a temporary's name leaves room for it.
constexpr const char rewrite_suffix[] = ".metadata_edit";

// The id of the process that named a temporary file of ours,
// ".NAME.PID.XXXXXXXX.part", or 0 when `name` is none of ours.
unsigned long temporary_owner(const std::string& name)
{
    const size_t suffix = sizeof temporary_suffix - 1;
    if (name.size() < 1 + 1 + 1 + 9 + suffix || name[0] != '.' || !name.ends_with(temporary_suffix))
        return 0;
    const size_t random_at = name.size() - suffix - 8;
    if (name[random_at - 1] != '.')
        return 0;
    for (size_t i = random_at; i < random_at + 8; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i])))
            return 0;
    const size_t pid_end = random_at - 1;
    const size_t dot = name.rfind('.', pid_end - 1);
    // Refuses a name with no NAME part, an empty pid, or one of more than ten digits.
    if (dot == std::string::npos || dot == 0 || dot + 1 == pid_end || pid_end - dot > 11)
        return 0;
    unsigned long pid = 0;
    for (size_t i = dot + 1; i < pid_end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return 0;
        pid = pid * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    return pid;
}

}  // namespace

bool output_write_text_file(const std::string& path, const std::string& text, bool overwrite,
                            std::string& error)
{
    const std::string temporary = output_temporary_name(path);
    bool written = false;
    {
        std::ofstream out(os_path(temporary), std::ios::binary);
        const os_file_lock lock(temporary);
        written = out.write(text.data(), static_cast<std::streamsize>(text.size())).flush().good();
    }
    std::string cause = "cannot write the file";
    const os_move_result moved =
        written ? os_move_into_place(temporary, path, overwrite, cause) : os_move_result::failed;
    if (moved == os_move_result::moved)
        return true;
    std::error_code ec;
    fs::remove(os_path(temporary), ec);
    error = path + ": " +
              (moved == os_move_result::exists ? "output exists (written meanwhile by another program)"
                                                : "output not writable: " + cause);
    return false;
}

std::string output_rewrite_name(const std::string& temporary)
{
    return temporary + rewrite_suffix;
}

std::string output_temporary_name(const std::string& target)
{
    const fs::path path = os_path(target);
    std::random_device device;
    std::mt19937_64 random(device() ^ static_cast<uint64_t>(
                                         std::chrono::steady_clock::now().time_since_epoch().count()));
    for (;;) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%lu.%08llx%s", os_process_id(),
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFu), temporary_suffix);
        // The target's name cut short where the whole would pass the
        // system's limit: only the suffix tells a temporary of ours.
        const std::string name = "." + os_path_text(path.filename()) + suffix;
        const size_t limit = os_name_max - (sizeof rewrite_suffix - 1);
        fs::path candidate = path.parent_path() / os_path(os_name_shortened(name, std::strlen(suffix), limit));
        std::error_code ec;
        if (!fs::exists(candidate, ec))
            return os_path_text(candidate);
    }
}

void output_remove_stale_temporaries(const std::string& folder)
{
    std::error_code ec;
    const fs::path dir = folder.empty() ? fs::path(".") : os_path(folder);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = os_path_text(it->path().filename());
        const bool rewrite = name.ends_with(rewrite_suffix);
        if (rewrite)
            name.resize(name.size() - (sizeof rewrite_suffix - 1));
        std::error_code file_ec;
        // The process id is a second guard, for the moments a writer of this
        // system cannot hold its lock (between making the file and locking
        // it; during libFLAC's rewrite on Windows). Alone it would not do:
        // a writer in another PID namespace has an id that is dead here.
        const unsigned long owner = temporary_owner(name);
        if (owner == 0 || owner == os_process_id() || os_process_alive(owner) ||
            it->symlink_status(file_ec).type() != fs::file_type::regular)
            continue;
        // A rewrite belongs to the temporary beside it: kept while that is
        // held.
        const std::string temporary = os_path_text(rewrite ? dir / os_path(name) : it->path());
        if (rewrite && fs::exists(os_path(temporary), file_ec) && !os_file_unlocked(temporary))
            continue;
        if (os_file_unlocked(os_path_text(it->path())))
            fs::remove(it->path(), file_ec);
    }
}

std::string output_folder_problem(const std::string& folder)
{
    const fs::path dir = folder.empty() ? fs::path(".") : os_path(folder);
    const std::string probe = output_temporary_name(os_path_text(dir / "probe"));
    // A second interrupt while the probe exists removes it too.
    const os_interrupt_cleanup cleanup(probe);
    std::FILE* file = os_create_file(probe);
    if (file == nullptr)
        return os_write_failure();
    std::fclose(file);
    std::error_code ec;
    fs::remove(os_path(probe), ec);
    return {};
}

output_target::output_target(std::string path, audio_container kind, bool overwrite)
    : path_(std::move(path)), kind_(kind), overwrite_(overwrite)
{
}

output_target::~output_target()
{
    behind_.reset();
    out_.reset();
    lock_.release();
    if (!temporary_.empty()) {
        std::error_code ec;
        fs::remove(os_path(temporary_), ec);
        cleanup_.reset();
    }
}

std::string output_target::check() const
{
    if (path_ == "-")
        return {};
    std::error_code ec;
    const fs::path path = os_path(path_);
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status))
        return "output is a folder";
    if (fs::exists(status) && !overwrite_)
        return "output exists (use -y to overwrite it)";
    if (fs::is_symlink(fs::symlink_status(path, ec)) && !overwrite_)
        return "output exists (a symbolic link to nothing; use -y to replace it)";
    const std::string folder = os_path_text(path.parent_path());
    output_remove_stale_temporaries(folder);
    if (const std::string problem = output_folder_problem(folder); !problem.empty())
        return "output not writable: " + problem;
    return {};
}

bool output_target::open(const audio_format& format, std::string& error)
{
    if (path_ == "-") {
        os_binary_stdout();
        out_ = audio_output_create(kind_, nullptr, format, error);
        return out_ != nullptr;
    }
    temporary_ = output_temporary_name(path_);
    cleanup_ = os_interrupt_cleanup(temporary_);
    out_ = audio_output_create(kind_, temporary_.c_str(), format, error);
    if (out_ != nullptr)
        lock_ = os_file_lock(temporary_);
    // A file that is the samples as they come: its writes go behind the
    // reading, on a thread of their own.
    if (audio_output_kind_of(kind_).writes_behind)
        out_ = write_behind_output(std::move(out_));
    if (out_ == nullptr) {
        std::error_code ec;
        lock_.release();
        fs::remove(os_path(temporary_), ec);
        cleanup_.reset();
        temporary_.clear();
        return false;
    }
    return true;
}

bool output_target::write(const int16_t* samples, size_t frames, std::string& error)
{
    return out_->write(samples, frames, error);
}

bool output_target::finish_behind()
{
    if (out_ == nullptr || temporary_.empty())
        return false;
    // A second interrupt still removes the file while the next one is
    // written: it stays registered until committed.
    behind_ = std::make_unique<handoff<int, 1>>([this](int&) { behind_finished_ = finish_locked(behind_error_); });
    if (!behind_->threaded()) {
        behind_.reset();
        return false;
    }
    behind_->give(0);
    return true;
}

bool output_target::finish_locked(std::string& error)
{
    if (temporary_.empty())
        return out_->finish(error);
    // libFLAC may replace the file with its rewrite (os_file_lock's
    // before_replace and after_replace).
    lock_.before_replace();
    const bool finished = out_->finish(error);
    lock_.after_replace(temporary_);
    return finished;
}

bool output_target::commit(std::string& error)
{
    bool finished = false;
    if (behind_ != nullptr) {
        behind_.reset();  // waits for the file to be completed
        finished = behind_finished_;
        error = behind_error_;
    } else {
        finished = finish_locked(error);
    }
    out_.reset();
    if (!finished) {
        error = "output not writable: " + error;
        return false;
    }
    if (temporary_.empty())
        return true;
    std::string cause;
    switch (os_move_into_place(temporary_, path_, overwrite_, cause)) {
    case os_move_result::moved:
        lock_.release();
        cleanup_.reset();
        temporary_.clear();
        return true;
    case os_move_result::exists:
        error = "output exists (written meanwhile by another program; use -y to overwrite it)";
        return false;
    case os_move_result::failed:
        break;
    }
    error = "output not writable: " + cause;
    return false;
}
