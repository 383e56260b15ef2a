// Takes typed values off the front of a fuzzer's input; an exhausted input
// gives zeros, so every input, the empty one included, is a valid script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Stops the run loudly: libFuzzer records the input, a replay test fails.
#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

class fuzz_input {
public:
    fuzz_input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return size_ == 0; }
    size_t remaining() const { return size_; }

    uint8_t u8()
    {
        if (size_ == 0)
            return 0;
        --size_;
        return *data_++;
    }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return u16() | uint32_t(u16()) << 16; }
    uint64_t u64() { return u32() | uint64_t(u32()) << 32; }
    int64_t i64() { return static_cast<int64_t>(u64()); }
    bool flag() { return (u8() & 1) != 0; }

    // Up to `n` bytes.
    std::vector<uint8_t> bytes(size_t n)
    {
        n = n < size_ ? n : size_;
        std::vector<uint8_t> out(data_, data_ + n);
        data_ += n;
        size_ -= n;
        return out;
    }
    std::vector<uint8_t> rest() { return bytes(size_); }

private:
    const uint8_t* data_;
    size_t size_;
};
