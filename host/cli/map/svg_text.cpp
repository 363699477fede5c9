/*
 * Makes strings and numbers fit for the map: text is escaped character by character, long text
 * loses its middle, and sizes and coordinates are rounded. Each function works from its arguments
 * alone.
 */
#include "host/cli/map/svg_text.h"

#include <cmath>
#include <cstdio>

#include "host/bytes/utf8.h"

namespace host {

namespace {

constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";

// The length of the character at `at` that XML allows, 0 when the bytes there are not
// UTF-8 or are U+FFFE or U+FFFF, which XML leaves out.
size_t XmlCharLength(const std::string& text, size_t at) {
    const size_t length = Utf8Length(text, at);
    // The length is tested first, so the third byte is read only when there is one.
    const bool nonCharacter = length == 3 && text.compare(at, 2, "\xEF\xBF") == 0 &&
                              (text[at + 2] == '\xBE' || text[at + 2] == '\xBF');
    return nonCharacter ? 0 : length;
}

}  // namespace

std::string XmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const size_t length = XmlCharLength(text, at);
        const char c = text[at];
        // Of the characters below 20h only tab and newline pass, so a carriage return is replaced
        // too. After a bad byte the scan moves on by one, so a good character right behind it is
        // kept.
        if (length == 0 || (length == 1 && static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') ||
            c == '\x7F') {
            out += REPLACEMENT;
            at += length == 0 ? 1 : length;
            continue;
        }
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out.append(text, at, length);
        at += length;
    }
    return out;
}

std::string Shortened(const std::string& text, size_t room) {
    constexpr char ELLIPSIS[] = "...";
    if (text.size() <= room || room < sizeof ELLIPSIS) return text;
    const auto continuation = [&](size_t at) { return IsUtf8Continuation(static_cast<unsigned char>(text[at])); };
    // For 20 bytes and room 11, head is 4 and tail is 16: 4 + 3 + 4 bytes. Moving a cut off a
    // continuation byte only shortens the result.
    size_t head = (room - (sizeof ELLIPSIS - 1)) / 2;
    size_t tail = text.size() - (room - (sizeof ELLIPSIS - 1) - head);
    while (head > 0 && continuation(head)) --head;
    while (tail < text.size() && continuation(tail)) ++tail;
    return text.substr(0, head) + ELLIPSIS + text.substr(tail);
}

std::string SectorsAsSize(uint64_t sectors) {
    static const char* const UNITS[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
    if (sectors < 2) return std::to_string(sectors * 512) + " B";
    // 16,384 sectors are 8,192 KiB, divided once to "8.0 MiB".
    double size = static_cast<double>(sectors) / 2;  // KiB
    size_t unit = 0;
    while (size >= 1024 && unit + 1 < std::size(UNITS)) {
        size /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", size, UNITS[unit]);
    return text;
}

std::string Coordinate(double value) {
    char text[32];
    // The two fixed decimals guarantee a point, so stripping zeros turns "100.00" into "100", not
    // "1".
    std::snprintf(text, sizeof text, "%.2f", std::round(value * 100) / 100);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out == "-0" ? "0" : out;
}

}  // namespace host
