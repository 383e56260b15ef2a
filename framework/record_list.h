// The framework's lists of registered records (input formats, codecs): each
// record is linked through its own `next` field, in registration order.
// Adding a record walks to the end of the list, links the record there and
// sets its `next` to null, as libavformat 52 and libavcodec 52 do: adding
// the last record again changes nothing, and adding one listed earlier
// again cuts off every record registered after it.
#pragma once

#include <mutex>

template <class Record>
class record_list {
public:
    // `kind` names the list to a watcher: "format", "codec".
    explicit record_list(const char* kind) : kind_(kind) {}

    void add(Record* record)
    {
        if (record == nullptr)
            return;
        void (*watcher)(const char*, const char*) = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Record** link = &first_;
            while (*link != nullptr)
                link = &(*link)->next;
            *link = record;
            record->next = nullptr;
            watcher = watch_;
        }
        if (watcher != nullptr)
            watcher(kind_, record->name);
    }

    // Calls `callback` with the list's kind and the name of each record
    // added from now on (null: none).
    void watch(void (*callback)(const char* kind, const char* name))
    {
        std::lock_guard<std::mutex> lock(mutex_);
        watch_ = callback;
    }

    // The record after `previous`, or the first one for null.
    Record* next(const Record* previous)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return previous == nullptr ? first_ : previous->next;
    }

private:
    std::mutex mutex_;
    Record* first_ = nullptr;
    const char* kind_;
    void (*watch_)(const char*, const char*) = nullptr;
};
