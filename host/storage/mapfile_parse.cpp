/*
 * Turns a mapfile's text into ascending unfinished byte ranges and weighs the result against an
 * image's size. ParseMapfile walks the text line by line, splits each into words, wants the status
 * line before the blocks, and stops at the first fault, returning a fresh Mapfile that holds just
 * the fault and its line. FitMapfile and MappedDiskBytes compare sizes and do not look at `fault`,
 * so their answers mean something only for a map that parsed.
 */
#include "host/storage/mapfile_parse.h"

#include <cctype>

namespace host {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The line's first words (up to MAX_WORDS) split at blanks, and how many it has.
constexpr size_t MAX_WORDS = 4;
struct LineWords {
    std::string_view words[MAX_WORDS];
    size_t count = 0;
};

LineWords Words(std::string_view line) {
    LineWords w;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && Blank(line[at])) ++at;
        const size_t from = at;
        while (at < line.size() && !Blank(line[at])) ++at;
        // Words past the fourth are counted but not stored, so a line with too many fails the
        // callers' count checks instead of passing with its tail ignored.
        if (at > from && w.count < MAX_WORDS) w.words[w.count] = line.substr(from, at - from);
        if (at > from) ++w.count;
    }
    return w;
}

int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // 99 is above every base used here, so Number refuses the character by the same test that
    // refuses an 8 in an octal number.
    return 99;
}

// A number as ddrescue's C scanf reads it (0x hexadecimal, leading 0 octal, else decimal),
// without a sign, at most MAPFILE_OPEN_END.
bool Number(std::string_view word, uint64_t& value) {
    unsigned base = 10;
    // A bare "0x" is too short for this branch, falls to the octal one and is refused at its x; a
    // lone "0" stays decimal.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    } else if (word.size() > 1 && word[0] == '0') {
        base = 8;
        word.remove_prefix(1);
    }
    if (word.empty()) return false;
    value = 0;
    for (const char c : word) {
        const unsigned digit = static_cast<unsigned>(DigitValue(c));
        // Tested before multiplying, so the value can't wrap: in decimal, 922337203685477580 may
        // still take a 7, which gives exactly MAPFILE_OPEN_END, but not an 8.
        if (digit >= base || value > (MAPFILE_OPEN_END - digit) / base) return false;
        value = value * base + digit;
    }
    return true;
}

bool CurrentStatus(std::string_view w) { return w.size() == 1 && std::string_view("?*/-FG+").find(w[0]) != w.npos; }
bool BlockStatus(std::string_view w) { return w.size() == 1 && std::string_view("?*/-+").find(w[0]) != w.npos; }

bool StatusLine(const LineWords& line) {
    const std::string_view* w = line.words;
    uint64_t number = 0;
    if (line.count < 2 || line.count > 3 || !Number(w[0], number) || !CurrentStatus(w[1])) return false;
    // A missing third word is checked as "1", so the pass is optional but must be all digits when
    // given.
    for (const char c : line.count == 3 ? w[2] : std::string_view("1"))
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

void Unfinished(std::vector<ByteRange>& ranges, uint64_t first, uint64_t end) {
    // Blocks of different unfinished statuses merge too: 0 to 512 and 512 to 1024 become one
    // range, 0 to 1024.
    if (!ranges.empty() && ranges.back().end == first) ranges.back().end = end;
    else ranges.push_back({first, end});
}

Mapfile Fault(MapfileFault fault, int line) {
    Mapfile map;
    map.fault = fault;
    map.line = line;
    return map;
}

}  // namespace

Mapfile ParseMapfile(std::string_view text) {
    Mapfile map;
    bool statusSeen = false;
    int number = 0;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        const std::string_view lineText = text.substr(0, newline);
        // A last line without a newline takes all that remains; npos + 1 would wrap to 0, remove
        // nothing and loop forever.
        text.remove_prefix(newline == text.npos ? text.size() : newline + 1);
        ++number;
        const LineWords line = Words(lineText);
        const std::string_view* words = line.words;
        if (line.count == 0 || words[0][0] == '#') continue;
        if (!statusSeen) {
            if (!StatusLine(line)) return Fault(MapfileFault::NoStatusLine, number);
            statusSeen = true;
            continue;
        }
        uint64_t pos = 0, size = 0;
        // Number caps `pos` at MAPFILE_OPEN_END, so the subtraction below can't wrap, nor can any
        // later pos + size.
        if (line.count != 3 || !Number(words[0], pos) || !Number(words[1], size) || !BlockStatus(words[2]) ||
            size > MAPFILE_OPEN_END - pos)
            return Fault(MapfileFault::BadBlockLine, number);
        // `map.line` is 0 until a block has been accepted, since line numbers start at 1, and so
        // tells the first block from the rest.
        if (map.line == 0 && pos != 0) return Fault(MapfileFault::NotFromStart, number);
        if (map.line != 0 && pos != map.end) return Fault(MapfileFault::NotContiguous, number);
        // An empty block must still be contiguous, but it adds no range and doesn't move
        // finishedEnd.
        if (words[2][0] != '+' && size > 0) Unfinished(map.unfinished, pos, pos + size);
        if (words[2][0] == '+' && size > 0) map.finishedEnd = pos + size;
        map.end = pos + size;
        map.line = number;
    }
    if (!statusSeen) return Fault(MapfileFault::NoStatusLine, number);
    if (map.line == 0) return Fault(MapfileFault::NoBlocks, number);
    return map;
}

// For an image of 1000 bytes: finished data up to 1200 is Longer, whatever the map's end; finished
// to 800 and mapped to 2000 is CutShort; mapped to 900 is Short.
MapfileFit FitMapfile(const Mapfile& map, uint64_t bytes) {
    if (map.finishedEnd > bytes) return MapfileFit::Longer;
    // ddrescue's open end (an input of unknown size) reaches to wherever the image ends.
    if (map.end == MAPFILE_OPEN_END) return MapfileFit::Fits;
    if (map.end < bytes) return MapfileFit::Short;
    return map.end > bytes ? MapfileFit::CutShort : MapfileFit::Fits;
}

uint64_t MappedDiskBytes(const Mapfile& map, uint64_t bytes) {
    return FitMapfile(map, bytes) == MapfileFit::CutShort ? map.end : bytes;
}

}  // namespace host
