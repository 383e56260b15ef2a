// The response file the user saved for the disc.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "cdaconv/accuraterip/accuraterip.h"
#include "cdaconv/os/os.h"

namespace {

// A response holds at most 255 tracks of 9 bytes for each pressing; a file
// of many megabytes is something else, not read into memory whole.
constexpr std::streamoff accuraterip_file_limit = 16 << 20;

class accuraterip_file final : public accuraterip_source {
public:
    explicit accuraterip_file(std::string path) : path_(std::move(path)) {}

    bool fetch(const disc_ids&, accuraterip_response& out, std::string& why) override
    {
        errno = 0;
        std::ifstream in(cli_path(path_), std::ios::binary | std::ios::ate);
        if (!in) {
            const std::string cause = errno != 0 ? ": " + std::string(std::strerror(errno)) : "";
            why = path_ + ": cannot read the AccurateRip file" + cause;
            return false;
        }
        const std::streamoff size = in.tellg();
        if (size > accuraterip_file_limit) {
            why = path_ + ": not an AccurateRip file (" + std::to_string(size) + " bytes, far more than a disc's)";
            return false;
        }
        in.seekg(0);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        if (in.bad()) {
            why = path_ + ": cannot read the AccurateRip file";
            return false;
        }
        if (std::string problem; !accuraterip_parse(bytes, out.chunks, problem)) {
            why = path_ + ": not an AccurateRip file: " + problem;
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
