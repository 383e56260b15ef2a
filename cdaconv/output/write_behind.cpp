#include "cdaconv/output/write_behind.h"

#include <atomic>
#include <thread>

#include "cdaconv/os/handoff.h"

namespace {

class write_behind final : public audio_output {
public:
    explicit write_behind(std::unique_ptr<audio_output> inner)
        : inner_(std::move(inner)), writes_([this](queued_write& w) { write_now(w); })
    {
    }

    bool threaded() const { return writes_.threaded(); }
    std::unique_ptr<audio_output> take_inner() { return std::move(inner_); }

    // The caller's samples are queued as they are, no copy made: the caller
    // keeps them untouched until its next write returns (see
    // audio_output::write). That call queues the next block at once and then
    // waits for this one, so the worker goes on to the next block without
    // waiting for the caller to wake up.
    bool write(const int16_t* samples, size_t frames, std::string& error) override
    {
        writes_.give({samples, frames});
        writes_.wait_all_but_last();
        return told(error);
    }

    void drain() override { writes_.drain(); }

    void tag(const std::string& name, const std::string& value) override
    {
        writes_.drain();
        inner_->tag(name, value);
    }

    bool finish(std::string& error) override
    {
        writes_.drain();
        return told(error) && inner_->finish(error);
    }

private:
    struct queued_write {
        const int16_t* samples = nullptr;
        size_t frames = 0;
    };

    // On the worker. After a failure the file takes nothing more; the
    // caller hears of it from its next call.
    void write_now(const queued_write& w)
    {
        if (failed_.load(std::memory_order_relaxed))
            return;
        std::string error;
        if (!inner_->write(w.samples, w.frames, error)) {
            error_ = error;
            failed_.store(true, std::memory_order_release);
        }
    }

    // False with the failure's message once a write has failed.
    bool told(std::string& error) const
    {
        if (!failed_.load(std::memory_order_acquire))
            return true;
        error = error_;
        return false;
    }

    std::unique_ptr<audio_output> inner_;
    // Written by the worker only, before failed_ is set.
    std::string error_;
    std::atomic<bool> failed_{false};
    handoff<queued_write> writes_;
};

}  // namespace

std::unique_ptr<audio_output> write_behind_output(std::unique_ptr<audio_output> inner)
{
    if (inner == nullptr || std::thread::hardware_concurrency() < 2)
        return inner;
    auto wrapped = std::make_unique<write_behind>(std::move(inner));
    if (!wrapped->threaded())
        return wrapped->take_inner();
    return wrapped;
}
