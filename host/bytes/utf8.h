// Well-formed UTF-8: the one rule by which a name from a disk, or a text for the map, is
// taken as characters or as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// A byte that goes on a character begun before it; a text is cut only before other bytes.
inline bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the UTF-8 character at `at`, 0 when the bytes there are not one: no
// overlong form, no surrogate, nothing beyond U+10FFFF, no sequence cut short.
inline size_t Utf8Length(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if (!IsUtf8Continuation(byte(at + i))) return 0;
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) code = (code << 6) | (byte(at + i) & 0x3F);
    static constexpr uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return code < SMALLEST[length] || surrogate || code > 0x10FFFF ? 0 : length;
}

}  // namespace host
