#include "host/filesystem/recover/safe_name.h"

#include <cstdio>

namespace host {

namespace {

constexpr size_t MAX_NAME_BYTES = 240;  // leaves room for "~n" within Linux's 255

std::string Escaped(unsigned char byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%%%02X", byte);
    return text;
}

// The length of the UTF-8 character at `at`, 0 when the bytes there are not one.
size_t Utf8Length(const std::string& s, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(s[at]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                          : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    if (length == 0 || at + length > s.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) return 0;
    const unsigned char second = static_cast<unsigned char>(s[at + 1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second >= 0x90))
        return 0;  // an overlong form, a surrogate, or beyond U+10FFFF
    return length;
}

}  // namespace

std::string SafeName(const std::string& name) {
    if (name.empty()) return "%00";
    if (name == ".") return "%2E";
    if (name == "..") return "%2E%2E";
    std::string safe;
    for (size_t at = 0; at < name.size();) {
        const unsigned char byte = static_cast<unsigned char>(name[at]);
        const size_t length = Utf8Length(name, at);
        std::string piece = length == 0 || byte < 0x20 || byte == 0x7F || byte == '/' || byte == '%'
                                ? Escaped(byte) : name.substr(at, length);
        if (safe.size() + piece.size() > MAX_NAME_BYTES) break;
        safe += piece;
        at += length == 0 ? 1 : length;  // the bytes escaped one by one are single
    }
    return safe;
}

std::string NumberedName(const std::string& name, unsigned n) {
    const size_t dot = name.rfind('.');
    const std::string suffix = "~" + std::to_string(n);
    if (dot == std::string::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace host
