/*
 * Turns the name bytes of a short entry into text. ShortNameText trims the two parts, applies the
 * lower-case flags and then decodes to UTF-8, while IsReaderShortName compares the undecoded bytes
 * with a name whose bytes beyond ASCII were masked.
 */
#include "host/filesystem/find/short_name.h"

#include <iconv.h>

#include <cctype>

namespace host {

namespace {

// Each part has its own flag: README and TXT with only 08h set read "readme.TXT".
constexpr uint8_t LOWER_BASE = 0x08, LOWER_EXTENSION = 0x10;  // byte 12 of the entry

// The bytes of the name's part [from, from + length), trailing spaces dropped.
std::string Part(const uint8_t* entry, size_t from, size_t length) {
    std::string part(reinterpret_cast<const char*>(entry) + from, length);
    while (!part.empty() && part.back() == ' ') part.pop_back();
    // E5h in the first byte marks a deleted entry, so a name that really begins with it is stored
    // with 05h. This concerns the base name only.
    if (from == 0 && !part.empty() && part[0] == '\x05') part[0] = '\xE5';  // E5h stored as 05h
    return part;
}

// Runs before decoding, so bytes from 80h on are left alone: what letter they are depends on the
// code page.
std::string Lowered(std::string text, bool lower) {
    if (lower)
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x80) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// `bytes` from the code page into UTF-8, byte by byte so that one unmapped byte stays alone.
std::string Decoded(const std::string& bytes, iconv_t converter) {
    std::string text;
    for (const char byte : bytes) {
        // When the code page could not be opened, every byte passes through undecoded.
        if (static_cast<unsigned char>(byte) < 0x80 || converter == reinterpret_cast<iconv_t>(-1)) {
            text += byte;
            continue;
        }
        char in[1] = {byte}, out[8];
        char* inAt = in;
        char* outAt = out;
        size_t inLeft = 1, outLeft = sizeof out;
        if (iconv(converter, &inAt, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1)) text += byte;
        else text.append(out, static_cast<size_t>(outAt - out));
    }
    return text;
}

std::string Joined(const std::string& base, const std::string& extension) {
    return extension.empty() ? base : base + "." + extension;
}

}  // namespace

bool KnownCodePage(const std::string& codePage) {
    const iconv_t converter = iconv_open("UTF-8", codePage.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(converter);
    return true;
}

std::string ShortNameText(const uint8_t* entry, const std::string& codePage) {
    const iconv_t converter = iconv_open("UTF-8", codePage.c_str());
    const std::string base = Decoded(Lowered(Part(entry, 0, 8), (entry[12] & LOWER_BASE) != 0), converter);
    const std::string extension = Decoded(Lowered(Part(entry, 8, 3), (entry[12] & LOWER_EXTENSION) != 0), converter);
    if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
    return Joined(base, extension);
}

// Bytes 4Dh 9Ah 4Ch become "M^L", and letter case is ignored. A purely ASCII name gives false,
// because masking leaves no trace in it to recognise.
bool IsReaderShortName(const std::string& readerName, const uint8_t* entry) {
    std::string masked = Joined(Part(entry, 0, 8), Part(entry, 8, 3));
    bool beyondAscii = false;
    for (char& c : masked)
        if (static_cast<unsigned char>(c) >= 0x80) c = '^', beyondAscii = true;
    if (!beyondAscii || masked.size() != readerName.size()) return false;
    for (size_t i = 0; i < masked.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(masked[i])) != std::tolower(static_cast<unsigned char>(readerName[i])))
            return false;
    return true;
}

}  // namespace host
