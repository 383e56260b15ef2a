#include "cdaconv/output/write_behind.h"

#include "cdaconv/os/os.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

class write_behind final : public audio_output {
public:
    explicit write_behind(std::unique_ptr<audio_output> inner) : inner_(std::move(inner)) {}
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

    // The caller's samples are queued as they are, no copy made: the caller
    // keeps them untouched until its next write returns (see
    // audio_output::write). That call queues the next block at once and then
    // waits for this one, so the worker goes on to the next block without
    // waiting for the caller to wake up.
    bool write(const int16_t* samples, size_t frames, std::string& error) override
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queued_ < 2; });
        queue_[(head_ + queued_) % 2] = {samples, frames};
        ++queued_;
        const uint64_t before = ++submitted_ - 1;
        changed_.notify_all();
        changed_.wait(lock, [this, before] { return written_ >= before; });
        if (failed_) {
            error = error_;
            return false;
        }
        return true;
    }

    void drain() override { wait_idle(); }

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
    struct queued_write {
        const int16_t* samples = nullptr;
        size_t frames = 0;
    };

    void wait_idle()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queued_ == 0; });
    }

    void stop()
    {
        if (!worker_.joinable())
            return;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return queued_ == 0; });
            stopping_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return queued_ > 0 || stopping_; });
            if (queued_ == 0)
                return;
            const queued_write next = queue_[head_];
            lock.unlock();
            std::string error;
            // After a failure the file takes nothing more; the caller hears
            // of it from its next call.
            const bool ok = failed_ || inner_->write(next.samples, next.frames, error);
            lock.lock();
            if (!ok && !failed_) {
                failed_ = true;
                error_ = error;
            }
            head_ = (head_ + 1) % 2;
            --queued_;
            ++written_;
            changed_.notify_all();
        }
    }

    std::unique_ptr<audio_output> inner_;

    std::mutex mutex_;
    std::condition_variable changed_;
    // The writes handed over and not yet done, the oldest at head_ and
    // being written.
    queued_write queue_[2];
    size_t head_ = 0;
    size_t queued_ = 0;
    uint64_t submitted_ = 0;
    uint64_t written_ = 0;
    bool stopping_ = false;
    bool failed_ = false;
    std::string error_;
    std::thread worker_;
};

}  // namespace

std::unique_ptr<audio_output> write_behind_output(std::unique_ptr<audio_output> inner)
{
    if (inner == nullptr || std::thread::hardware_concurrency() < 2)
        return inner;
    auto wrapped = std::make_unique<write_behind>(std::move(inner));
    if (!wrapped->start())
        return wrapped->take_inner();
    return wrapped;
}
