// The response file the user saved for the disc.
#include <vector>

#include "cdaconv/accuraterip/accuraterip.h"
#include "cdaconv/os/os.h"

namespace {

// A response holds at most 255 tracks of 9 bytes for each pressing; a file
// of many megabytes is something else: the reading stops there.
constexpr size_t accuraterip_file_limit = size_t(16) << 20;

class accuraterip_file final : public accuraterip_source {
public:
    explicit accuraterip_file(std::string path) : path_(std::move(path)) {}

    bool fetch(const disc_ids&, accuraterip_response& out, std::string& error) override
    {
        std::string text;
        std::string problem;
        switch (os_read_whole_file(path_, accuraterip_file_limit, text, problem)) {
        case os_read_status::ok:
            break;
        case os_read_status::too_large:
            error = path_ + ": not an AccurateRip file (more than 16 MiB, far more than a disc's)";
            return false;
        case os_read_status::interrupted:
            error = path_ + ": interrupted while reading the AccurateRip file";
            return false;
        case os_read_status::refused:
            error = path_ + ": not an AccurateRip file: it " + problem;
            return false;
        case os_read_status::failed:
            error = path_ + ": cannot read the AccurateRip file: " + problem;
            return false;
        }
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        if (std::string detail; !accuraterip_parse(bytes, out.chunks, detail)) {
            error = path_ + ": not an AccurateRip file: " + detail;
            return false;
        }
        return true;
    }

private:
    std::string path_;
};

}  // namespace

std::unique_ptr<accuraterip_source> accuraterip_file_source(const std::string& path)
{
    return std::make_unique<accuraterip_file>(path);
}
