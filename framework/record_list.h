// The framework's lists of registered records (input formats, codecs): each
// record is linked through its own `next` field, in registration order, and
// a record already listed is not listed again.
#pragma once

#include <mutex>

template <class Record>
class record_list {
public:
    record_list() = default;

    void add(Record* record)
    {
        if (record == nullptr)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        Record** link = &first_;
        for (; *link != nullptr; link = &(*link)->next) {
            if (*link == record)
                return;  // already listed: changes nothing
        }
        record->next = nullptr;
        *link = record;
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
};
