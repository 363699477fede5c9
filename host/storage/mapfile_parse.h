// GNU ddrescue's mapfile, read as ddrescue writes it and ddrescuelog reads it: comment
// lines (#), the current-position line `pos status [pass]`, then the blocks `pos size
// status`, contiguous from byte 0, numbers decimal, 0x hexadecimal or 0 octal. What
// comes out is the byte ranges not finished (status other than `+`).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace host {

// The last block of a mapfile made without knowing the input's size reaches this far.
constexpr uint64_t MAPFILE_OPEN_END = 0x7FFFFFFFFFFFFFFF;

enum class MapfileFault {
    None,
    NoStatusLine,      // no current-position line before the blocks, or a malformed one
    BadBlockLine,      // a block line that is not `pos size status`
    NotContiguous,     // a block that does not start where the one before ends
    NotFromStart,      // the first block does not start at byte 0
    NoBlocks,          // no block line at all
};

struct ByteRange {
    uint64_t first = 0;
    uint64_t end = 0;  // one past the last byte
    bool operator==(const ByteRange&) const = default;
};

struct Mapfile {
    MapfileFault fault = MapfileFault::None;
    int line = 0;          // the line of the fault; else the last block's line
    uint64_t end = 0;      // one past the last byte mapped (MAPFILE_OPEN_END: to the input's end)
    uint64_t finishedEnd = 0;  // one past the last finished byte
    std::vector<ByteRange> unfinished;  // ascending, adjacent ones joined
};

Mapfile ParseMapfile(std::string_view text);

// How a mapfile fits an image of `bytes` bytes.
enum class MapfileFit {
    Fits,
    CutShort,  // the image ends inside the map's unfinished tail: ddrescue writes no further
    Short,     // the map ends before the image does: the rest is not mapped
    Longer,    // the map has finished bytes beyond the image's end: a map of another disk
};

MapfileFit FitMapfile(const Mapfile& map, uint64_t bytes);

// The bytes of the disk that `map` describes over an image of `bytes` bytes it fits: the
// original disk's, where ddrescue left the image's unfinished tail unwritten.
uint64_t MappedDiskBytes(const Mapfile& map, uint64_t bytes);

}  // namespace host
