#include "cdaconv/output/output.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "cdaconv/os/os.h"

namespace fs = std::filesystem;

std::string output_temporary_name(const std::string& target)
{
    const fs::path path = cli_path(target);
    std::random_device device;
    std::mt19937_64 random(device() ^ static_cast<uint64_t>(
                                         std::chrono::steady_clock::now().time_since_epoch().count()));
    for (;;) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08llx.part",
                      static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
        fs::path candidate = path.parent_path() / cli_path("." + cli_path_text(path.filename()) + suffix);
        std::error_code ec;
        if (!fs::exists(candidate, ec))
            return cli_path_text(candidate);
    }
}

output_target::output_target(std::string path, audio_container kind, bool overwrite)
    : path_(std::move(path)), kind_(kind), overwrite_(overwrite)
{
}

output_target::~output_target()
{
    out_.reset();
    if (!temporary_.empty()) {
        cli_interrupt_cleanup(nullptr);
        std::error_code ec;
        fs::remove(cli_path(temporary_), ec);
    }
}

std::string output_target::check() const
{
    if (path_ == "-")
        return {};
    std::error_code ec;
    const fs::file_status status = fs::status(cli_path(path_), ec);
    if (fs::is_directory(status))
        return "output is a folder";
    if (fs::exists(status) && !overwrite_)
        return "output exists (use -y to overwrite it)";
    return {};
}

bool output_target::open(const audio_format& format, std::string& error)
{
    if (path_ == "-") {
        cli_binary_stdout();
        out_ = audio_output_create(kind_, nullptr, format, error);
        return out_ != nullptr;
    }
    temporary_ = output_temporary_name(path_);
    cli_interrupt_cleanup(temporary_.c_str());
    out_ = audio_output_create(kind_, temporary_.c_str(), format, error);
    if (out_ == nullptr) {
        std::error_code ec;
        fs::remove(cli_path(temporary_), ec);
        cli_interrupt_cleanup(nullptr);
        temporary_.clear();
        return false;
    }
    return true;
}

bool output_target::write(const int16_t* samples, size_t frames, std::string& error)
{
    return out_->write(samples, frames, error);
}

bool output_target::commit(std::string& error)
{
    const bool finished = out_->finish(error);
    out_.reset();
    if (!finished) {
        error = "output not writable: " + error;
        return false;
    }
    if (temporary_.empty())
        return true;
    std::string cause;
    switch (cli_move_into_place(temporary_, path_, overwrite_, cause)) {
    case cli_move_result::moved:
        cli_interrupt_cleanup(nullptr);
        temporary_.clear();
        return true;
    case cli_move_result::exists:
        error = "output exists (written meanwhile by another program; use -y to overwrite it)";
        return false;
    case cli_move_result::failed:
        break;
    }
    error = "output not writable: " + cause;
    return false;
}
