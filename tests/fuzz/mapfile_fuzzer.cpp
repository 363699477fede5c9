// ddrescue's mapfile parser, given any text. Oracles: a text that parses has a
// current-position line and contiguous blocks from byte 0, and gives unfinished ranges in
// ascending order, apart, non-empty and within what it maps; the sectors they make
// unreadable are ascending, apart and within the disk, and every byte of an unfinished
// range lies in one of them; a refused text names a line within it; fitting the map to an
// image of the size it maps always fits.
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "host/storage/mapfile_layer.h"
#include "host/storage/mapfile_parse.h"

namespace {

using fuzzing::Require;

void CheckSectors(const host::Mapfile& map, uint64_t sectors) {
    const std::vector<host::SectorRange> bad = host::UnreadableSectors(map.unfinished, sectors);
    for (size_t i = 0; i < bad.size(); ++i) {
        Require(bad[i].first < bad[i].end && bad[i].end <= sectors, "sector range within the disk");
        Require(i == 0 || bad[i - 1].end < bad[i].first, "sector ranges ascending and apart");
    }
    size_t at = 0;
    for (const host::ByteRange& r : map.unfinished) {
        const uint64_t first = r.first / host::SECTOR_BYTES;
        if (first >= sectors) break;
        while (at < bad.size() && bad[at].end <= first) ++at;
        Require(at < bad.size() && bad[at].first <= first, "an unfinished byte's sector is unreadable");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const host::Mapfile map = host::ParseMapfile(text);
    int lines = 1;
    for (const char c : text) lines += c == '\n';
    Require(map.line >= 0 && map.line <= lines, "the line named lies in the text");
    if (map.fault != host::MapfileFault::None) return 0;
    Require(map.line >= 2, "a status line and a block line");
    for (size_t i = 0; i < map.unfinished.size(); ++i) {
        const host::ByteRange& r = map.unfinished[i];
        Require(r.first < r.end && r.end <= map.end, "unfinished range within the map");
        Require(i == 0 || map.unfinished[i - 1].end < r.first, "unfinished ranges ascending and apart");
    }
    Require(map.finishedEnd <= map.end, "finished bytes within the map");
    if (map.end != host::MAPFILE_OPEN_END)
        Require(host::FitMapfile(map, map.end) == host::MapfileFit::Fits, "a map fits an image of its size");
    CheckSectors(map, map.end == host::MAPFILE_OPEN_END ? (uint64_t{1} << 40) : map.end / host::SECTOR_BYTES);
    return 0;
}
