// One countdown of the framework's fault controls (see
// framework/framework_faults.h): shared by the codec and the format library,
// each of which keeps its own countdowns.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

class fault_countdown {
public:
    explicit constexpr fault_countdown(const char* name) : name_(name) {}

    void set(int n)
    {
        load_environment();
        remaining_.store(n < 0 ? 0 : n);
    }

    // Counts one call; true when this call is the one that must fail.
    bool due()
    {
        load_environment();
        int n = remaining_.load();
        while (n > 0) {
            if (remaining_.compare_exchange_weak(n, n - 1))
                return n == 1;
        }
        return false;
    }

private:
    // Takes the countdown named like this one from CDA_HOST_FAIL, once.
    void load_environment()
    {
        std::call_once(loaded_, [this] {
            const char* text = std::getenv("CDA_HOST_FAIL");
            const size_t length = std::strlen(name_);
            for (const char* p = text; p != nullptr && *p != '\0';) {
                if (std::strncmp(p, name_, length) == 0 && p[length] == ':') {
                    char* end = nullptr;
                    const long n = std::strtol(p + length + 1, &end, 10);
                    if (end != p + length + 1 && (*end == ',' || *end == '\0') && n > 0 && n < 1000000000)
                        remaining_.store(static_cast<int>(n));
                }
                p = std::strchr(p, ',');
                if (p != nullptr)
                    ++p;
            }
        });
    }

    const char* name_;
    std::atomic<int> remaining_{0};
    std::once_flag loaded_;
};
