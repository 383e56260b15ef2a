// Raw PCM: the samples as they come, interleaved 16-bit little-endian, with
// nothing before or after them (standard output for "-").
#include "cdaconv/output/output.h"

#include <bit>
#include <cstdio>

#include "cdaconv/os/os.h"

static_assert(std::endian::native == std::endian::little);

namespace {

class raw_output final : public audio_output {
public:
    raw_output(std::FILE* file, bool own, int channels) : file_(file), own_(own), channels_(channels) {}
    ~raw_output() override
    {
        if (own_ && file_ != nullptr)
            std::fclose(file_);
    }

    bool write(const int16_t* samples, size_t frames, std::string& error) override
    {
        const size_t count = frames * static_cast<size_t>(channels_);
        if (count == 0 || std::fwrite(samples, sizeof(int16_t), count, file_) == count)
            return true;
        os_stop_on_closed_pipe();
        error = os_write_failure();
        return false;
    }

    bool finish(std::string& error) override
    {
        bool ok = std::fflush(file_) == 0;
        if (own_) {
            ok = std::fclose(file_) == 0 && ok;
            file_ = nullptr;
        }
        if (!ok) {
            os_stop_on_closed_pipe();
            error = os_write_failure();
        }
        return ok;
    }

private:
    std::FILE* file_;
    bool own_;
    int channels_;
};

}  // namespace

std::unique_ptr<audio_output> raw_output_create(const char* path, const audio_format& format, std::string& error)
{
    std::FILE* file = path != nullptr ? os_create_file(path) : stdout;
    if (file == nullptr) {
        error = os_write_failure();
        return nullptr;
    }
    return std::make_unique<raw_output>(file, path != nullptr, format.channels);
}
