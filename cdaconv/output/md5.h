// MD5 of bytes given in pieces: the signature a FLAC file's STREAMINFO
// holds of its samples. One implementation per platform: nettle on Linux
// (md5_nettle.cpp), the system's CNG on Windows (md5_bcrypt.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class md5_sum {
public:
    md5_sum();
    ~md5_sum();
    md5_sum(const md5_sum&) = delete;
    md5_sum& operator=(const md5_sum&) = delete;

    void add(const uint8_t* bytes, size_t size);
    // The digest of everything added; false when the system could not
    // compute it (Windows only).
    bool digest(uint8_t out[16]);

private:
    struct state;
    std::unique_ptr<state> state_;
};
