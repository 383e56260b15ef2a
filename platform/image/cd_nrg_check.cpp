/*
 * Checks the chunk list at the end of an NRG file for lengths, counts and offsets that do not
 * agree. cd_nrg_check finds the footer in the last 12 bytes, bounds the offset it gives and loads
 * the bytes from there up to the footer. nrg_check_chunks then walks them in order until END! and
 * returns the first problem, to which the caller adds the path.
 */
#include "platform/image/cd_nrg_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/cd_geometry.h"

namespace {

constexpr uint64_t nrg_footer_limit = 4096;  // libcdio reads at most this much
constexpr unsigned nrg_track_limit = 99;

uint32_t nrg_be32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint64_t nrg_be64(const uint8_t* p)
{
    return uint64_t(nrg_be32(p)) << 32 | nrg_be32(p + 4);
}

bool nrg_id(const uint8_t* p, const char* id)
{
    return std::memcmp(p, id, 4) == 0;
}

// Entry sizes of the chunks that list tracks.
struct nrg_list {
    const char* id;
    uint32_t entry;
};
constexpr nrg_list nrg_lists[] = {{"CUEX", 8}, {"CUES", 8}, {"ETNF", 20}, {"ETN2", 32}};

std::string nrg_check_chunks(const std::vector<uint8_t>& chunks)
{
    unsigned tracks = 0;
    bool listed = false;
    size_t at = 0;
    while (at + 8 <= chunks.size()) {
        const uint8_t* chunk = chunks.data() + at;
        const uint32_t len = nrg_be32(chunk + 4);
        // The loop condition guarantees 8 bytes for the header, so the subtraction cannot wrap.
        // Passing this test also keeps `at` within the buffer for the next round.
        if (len > chunks.size() - at - 8)
            return "a chunk reaches past the end of the file";
        const uint8_t* data = chunk + 8;
        if (nrg_id(chunk, "END!"))
            return {};
        if (nrg_id(chunk, "NERO") || nrg_id(chunk, "NER5"))
            return "a footer inside the chunk list";
        for (const nrg_list& list : nrg_lists) {
            if (!nrg_id(chunk, list.id))
                continue;
            // One flag serves all four list types, so tracks comes from a single list.
            if (listed)
                return "two track lists";
            if (len % list.entry != 0)
                return std::string(list.id) + " chunk of a length that is not whole entries";
            const uint32_t entries = len / list.entry;
            listed = true;
            if (list.entry == 8) {  // two entries a track, plus the lead-in and lead-out
                // Four entries are the least that hold one track, and they make the read of data +
                // 4 below stay inside the chunk. Six entries give (6 - 2) / 2 = 2 tracks.
                if (entries < 4)
                    return std::string(list.id) + " chunk without tracks";
                if (nrg_id(chunk, "CUEX") && int32_t(nrg_be32(data + 4)) != -cd_lead_in_sectors)
                    return "CUEX chunk not starting at the lead-in";
                tracks = (entries - 2) / 2;
            } else {
                tracks = entries;
                // ETN2 entries are counted but not looked into, hence the size test in the loop
                // condition.
                for (uint32_t i = 0; i < entries && list.entry == 20; ++i) {
                    const uint8_t* e = data + i * 20;
                    const uint32_t type = nrg_be32(e + 8);
                    const uint32_t block = type == 7 ? cd_sector_bytes : type == 3 || type == 6 || type == 0x20 ? 2336 : 2048;
                    // For type 0 the block is 2048 bytes, so a fourth word of 100 needs a first
                    // word of 204800. The product is taken in 64 bits so that a large count cannot
                    // wrap into a match.
                    if (nrg_be32(e + 4) % block != 0 || uint64_t(nrg_be32(e + 12)) * block != nrg_be32(e))
                        return "ETNF entry whose length or start is not whole sectors";
                }
            }
            if (tracks == 0 || tracks > nrg_track_limit)
                return std::to_string(tracks) + " tracks (a disc holds 1 to 99)";
        }
        if (nrg_id(chunk, "DAOX") || nrg_id(chunk, "DAOI")) {
            const uint32_t entry = nrg_id(chunk, "DAOX") ? 42 : 30;
            // The track list must come first, as its count is needed here. Three tracks need a
            // DAOX chunk of at least 22 + 3 * 42 = 148 bytes; testing len < 22 first keeps the
            // subtraction from wrapping.
            if (!listed || len < 22 || (len - 22) / entry < tracks)
                return "DAO chunk shorter than its track list";
        }
        at += 8 + size_t(len);
    }
    return "no END! chunk";
}

}  // namespace

std::string cd_nrg_check(const char* path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO. Whatever is not a regular file then gets
    // size 0 and is refused as too short.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::string("cannot open ") + path;
    struct stat st {};
    std::string problem;
    uint8_t tail[12];
    const uint64_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    uint64_t start = 0, footer = 0;
    if (size < sizeof tail || ::pread(fd, tail, sizeof tail, off_t(size - sizeof tail)) != ssize_t(sizeof tail)) {
        problem = "too short for an NRG image";
    } else if (nrg_id(tail, "NER5")) {
        // NER5 is followed by a 64-bit offset, 12 bytes in all; NERO by a 32-bit one, 8 bytes,
        // which is why its id is sought 4 bytes into the tail.
        start = nrg_be64(tail + 4);
        footer = 12;
    } else if (nrg_id(tail + 4, "NERO")) {
        start = nrg_be32(tail + 8);
        footer = 8;
    } else {
        problem = "no NRG footer";
    }
    // In a 10000-byte file with a NER5 footer, start may run from 5904 to 9987. This also bounds
    // the buffer allocated below.
    if (problem.empty() && (start >= size - footer || size - start > nrg_footer_limit))
        problem = "the footer's chunk offset lies outside the file's last 4 KiB";
    if (problem.empty()) {
        std::vector<uint8_t> chunks(size - footer - start);
        if (::pread(fd, chunks.data(), chunks.size(), off_t(start)) != ssize_t(chunks.size()))
            problem = "cannot read the footer";
        else
            problem = nrg_check_chunks(chunks);
    }
    ::close(fd);
    return problem.empty() ? problem : std::string(path) + ": damaged NRG image: " + problem;
}
