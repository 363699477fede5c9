/*
 * Reads a ddrescue mapfile whole, parses it and holds it against the image's size before the
 * storage stack hears of it. AttachMapfile sets the order: ReadText, ParseMapfile, MapfileRefusal,
 * and only then UseMapfile, so a refused map leaves the stack as it was. Failures travel as one
 * line of text in the error string.
 */
#include "host/cli/machine/attach_mapfile.h"

#include "host/bytes/number_text.h"
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace host {

namespace {

constexpr uint64_t MAX_MAPFILE_BYTES = uint64_t{1} << 30;  // some 30 million blocks

std::string FaultInWords(MapfileFault fault) {
    switch (fault) {
        case MapfileFault::NoStatusLine: return "no current-position line 'pos status [pass]' before the blocks";
        case MapfileFault::BadBlockLine: return "not a block line 'pos size status' (status one of + - * / ?)";
        case MapfileFault::NotContiguous: return "the block does not start where the one before ends";
        case MapfileFault::NotFromStart: return "the first block does not start at byte 0";
        case MapfileFault::NoBlocks: return "no block lines";
        case MapfileFault::None: break;
    }
    return "";
}

bool ReadText(const std::string& path, std::string& text, std::string& error) {
    // The error code overload keeps a failed lookup from throwing; a path that does not exist goes
    // on to the open below, which words the reason. A folder is caught here because Linux lets a
    // stream open one and fails only at the read.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        return error = "cannot read the mapfile " + path + ": a folder", false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return error = "cannot read the mapfile " + path + ": " + std::strerror(errno), false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0);
    // The size is checked before the resize, so an oversized file is refused without its memory
    // being taken.
    if (size < 0 || static_cast<uint64_t>(size) > MAX_MAPFILE_BYTES)
        return error = "the mapfile " + path + " is larger than any ddrescue mapfile (1 GiB)", false;
    text.resize(static_cast<size_t>(size));
    if (!in.read(text.data(), size)) return error = "cannot read the mapfile " + path + ": " + std::strerror(errno), false;
    return true;
}

}  // namespace

std::string MapfileRefusal(const Mapfile& map, const std::string& mapfile, const std::string& image, uint64_t bytes) {
    const std::string where = "the mapfile " + mapfile + ", line " + Grouped(map.line) + ": ";
    // A parse fault comes first: the end positions compared below mean something only for a
    // well-formed map.
    if (map.fault != MapfileFault::None) return where + FaultInWords(map.fault);
    const std::string holds = image + " holds " + Grouped(bytes);
    switch (FitMapfile(map, bytes)) {
        case MapfileFit::Short:
            return where + "does not cover the image: " + Counted(map.end, "byte", "bytes") + " mapped, " + holds;
        case MapfileFit::Longer:
            return where + "belongs to a disk of another size: bytes rescued up to byte " +
                   Grouped(map.finishedEnd) + ", " + holds;
        // CutShort is no refusal: AttachMapfile accepts such a map and explains it in its note.
        case MapfileFit::Fits:
        case MapfileFit::CutShort: break;
    }
    return "";
}

bool AttachMapfile(const std::string& mapfile, DiskStack& storage, std::string& error, std::string& note) {
    std::string text;
    if (!ReadText(mapfile, text, error)) return false;
    const Mapfile map = ParseMapfile(text);
    error = MapfileRefusal(map, mapfile, storage.Path(), storage.MediaBytes());
    if (!error.empty()) return false;
    // Counted from the mapped disk size and not from the file, which can end earlier when the fit
    // is CutShort.
    const uint64_t sectors = MappedDiskBytes(map, storage.MediaBytes()) / SECTOR_BYTES;
    note.clear();
    if (FitMapfile(map, storage.MediaBytes()) == MapfileFit::CutShort)
        note = storage.Path() + " ends at byte " + Grouped(storage.MediaBytes()) +
               ", inside what its mapfile leaves unread: the disk is the mapfile's " + Grouped(sectors) +
               " sectors, those past the file's end unreadable";
    storage.UseMapfile(UnreadableSectors(map.unfinished, sectors), sectors);
    return true;
}

}  // namespace host
