/*
 * Builds a file name from a raw one character by character, escaping what does not fit, and makes
 * numbered variants by splitting at the last dot.
 */
#include "host/filesystem/recover/safe_name.h"

#include <cstdio>

#include "host/bytes/utf8.h"

namespace host {

namespace {

constexpr size_t MAX_NAME_BYTES = 240;  // leaves room for "~n" within Linux's 255

std::string Escaped(unsigned char byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%%%02X", byte);
    return text;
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
        // Escaping the percent sign keeps a literal %2F, written %252F, distinct from an escaped
        // slash.
        std::string piece = length == 0 || byte < 0x20 || byte == 0x7F || byte == '/' || byte == '%'
                                ? Escaped(byte) : name.substr(at, length);
        // Pieces go in whole: at 239 bytes a three-byte escape ends the name there.
        if (safe.size() + piece.size() > MAX_NAME_BYTES) break;
        safe += piece;
        at += length == 0 ? 1 : length;  // the bytes escaped one by one are single
    }
    return safe;
}

std::string NumberedName(const std::string& name, unsigned n) {
    const size_t dot = name.rfind('.');
    const std::string suffix = "~" + std::to_string(n);
    // A leading dot starts no extension: .profile becomes .profile~2, not ~2.profile.
    if (dot == std::string::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace host
