// The text forms of cdaconv's output: times in its messages, --json, and
// outside text made fit for every output.
#pragma once

#include <cstdint>
#include <string>

// "h:mm:ss", with "h:mm:ss.cc" hundredths when asked; the time truncated.
std::string text_clock(double seconds, bool hundredths = false);

// A count of sectors as minutes, seconds and frames of 75 a second,
// "mm:ss" then `separator` then "ff": "04:00.32" in listings, "04:00:32" in
// cue sheets. A negative count reads as 0.
std::string text_msf(int32_t sectors, char separator);

// `text` fit for every output (listings, the log, the cue sheet, tags): an
// ill-formed UTF-8 sequence (a stray or truncated byte, an overlong form,
// a surrogate, a value above U+10FFFF) and a noncharacter (U+FFFE, U+FFFF,
// ...) become U+FFFD; control characters (C0, DEL, C1, NUL among them) are
// dropped, but for a run of tabs and line ends, which becomes one space.
std::string text_clean(const std::string& text);

// Whether `text` is well-formed UTF-8 of the shortest form, free of
// noncharacters: what a FLAC comment may hold.
bool text_is_utf8(const std::string& text);

// A small JSON writer for cdaconv's --json output: one object, written
// member by member, nested objects and arrays opened and closed in order.
class json_writer {
public:
    json_writer& begin_object(const char* key = nullptr);
    json_writer& end_object();
    json_writer& begin_array(const char* key);
    json_writer& end_array();

    json_writer& member(const char* key, const std::string& value);
    json_writer& member(const char* key, const char* value) { return member(key, std::string(value)); }
    json_writer& member(const char* key, int64_t value);
    json_writer& member(const char* key, int value) { return member(key, static_cast<int64_t>(value)); }
    json_writer& member(const char* key, double value);
    json_writer& member(const char* key, bool value);
    json_writer& null_member(const char* key);

    // The text, with a final newline.
    std::string text() const { return text_ + "\n"; }

private:
    void key(const char* name);

    std::string text_;
    bool first_ = true;  // nothing yet in the innermost object or array
};

// `text` as a JSON string literal, quotes included.
std::string json_quote(const std::string& text);
