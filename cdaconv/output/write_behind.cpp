#include "cdaconv/output/write_behind.h"

#include "cdaconv/os/os.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

class write_behind final : public audio_output {
public:
    write_behind(std::unique_ptr<audio_output> inner, size_t frame_bytes)
        : inner_(std::move(inner)), frame_bytes_(frame_bytes)
    {
    }
    ~write_behind() override { stop(); }

    std::unique_ptr<audio_output> take_inner() { return std::move(inner_); }

    bool start()
    {
        try {
            worker_ = cli_start_worker([this] { run(); });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }

    // The caller's samples are copied into the block not in flight, then
    // handed over once the block before them is written.
    bool write(const int16_t* samples, size_t frames, std::string& error) override
    {
        // The copy keeps the samples' place in the page, which the caller
        // chose to match the file's offset: the kernel copies such writes
        // faster.
        block& b = blocks_[filling_];
        const size_t bytes = frames * frame_bytes_;
        const size_t phase = reinterpret_cast<uintptr_t>(samples) % page;
        if (b.storage.size() < phase + bytes + page)
            b.storage.resize(phase + bytes + 2 * page);
        uint8_t* at = b.storage.data() + (page - reinterpret_cast<uintptr_t>(b.storage.data()) % page) % page + phase;
        std::memcpy(at, samples, bytes);
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
        if (failed_) {
            error = error_;
            return false;
        }
        b.samples = reinterpret_cast<const int16_t*>(at);
        b.frames = frames;
        pending_ = &b;
        busy_ = true;
        lock.unlock();
        changed_.notify_all();
        filling_ ^= 1;
        return true;
    }

    void tag(const std::string& name, const std::string& value) override
    {
        wait_idle();
        inner_->tag(name, value);
    }

    bool finish(std::string& error) override
    {
        stop();
        if (failed_) {
            error = error_;
            return false;
        }
        return inner_->finish(error);
    }

private:
    static constexpr size_t page = 4096;
    struct block {
        std::vector<uint8_t> storage;
        const int16_t* samples = nullptr;
        size_t frames = 0;
    };

    void wait_idle()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !busy_; });
    }

    void stop()
    {
        if (!worker_.joinable())
            return;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !busy_; });
            stopping_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return busy_ || stopping_; });
            if (!busy_)
                return;
            block* b = pending_;
            lock.unlock();
            std::string error;
            const bool ok = failed_ || inner_->write(b->samples, b->frames, error);
            lock.lock();
            if (!ok && !failed_) {
                failed_ = true;
                error_ = error;
            }
            busy_ = false;
            changed_.notify_all();
        }
    }

    std::unique_ptr<audio_output> inner_;
    size_t frame_bytes_;
    block blocks_[2];
    int filling_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    block* pending_ = nullptr;
    bool busy_ = false;
    bool stopping_ = false;
    bool failed_ = false;
    std::string error_;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<audio_output> write_behind_output(std::unique_ptr<audio_output> inner, int channels)
{
    if (inner == nullptr || channels < 1 || std::thread::hardware_concurrency() < 2)
        return inner;
    auto wrapped = std::make_unique<write_behind>(std::move(inner), static_cast<size_t>(channels) * sizeof(int16_t));
    if (!wrapped->start())
        return wrapped->take_inner();
    return wrapped;
}
