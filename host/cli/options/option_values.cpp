/*
 * Turns the text of option values and command words into numbers and records, refusing anything
 * malformed by returning false. Most parsers cut the text up with Split and read the pieces with
 * ParseUnsigned, which takes plain digits only. On failure some outputs may be partly filled, so
 * callers should use them only after true. ParseDiskArgument cannot fail: an unknown word comes
 * back with kind None.
 */
#include "host/cli/options/option_values.h"

#include <cctype>
#include <vector>

namespace host {

namespace {

// Decimal digits only, no sign, at most `limit`.
bool ParseUnsigned(const std::string& text, uint64_t limit, uint64_t& value) {
    // Ten digits at most keep the sum far below 2^64, so the loop cannot overflow. Leading zeros
    // count towards the ten.
    if (text.empty() || text.size() > 10) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value <= limit;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    // Starting with one part means that empty pieces are kept: "1//2" gives three parts, the
    // middle one empty, which ParseUnsigned then refuses.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

}  // namespace

bool ParseOffset(const std::string& text, uint64_t& sectors) {
    // Sixteen digits stay below 2^64, so stoull cannot throw for range.
    if (text.empty() || text.size() > 16) return false;
    const char unit = text.back();
    const uint64_t scale = unit == 'B'   ? 1
                           : unit == 'K' ? uint64_t{1} << 10
                           : unit == 'M' ? uint64_t{1} << 20
                           : unit == 'G' ? uint64_t{1} << 30
                           : unit == 'T' ? uint64_t{1} << 40
                                         : 0;
    const std::string digits = scale == 0 ? text : text.substr(0, text.size() - 1);
    // An unknown unit is still in `digits` and is refused here. This must come before stoull,
    // which throws without digits and accepts a sign.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const uint64_t n = std::stoull(digits);
    if (scale == 0) return sectors = n, true;
    // Dividing the limit keeps n * scale from overflowing. "63K" is 64,512 bytes, so 126 sectors;
    // "100B" is no whole sector and is refused.
    if (n > (uint64_t{1} << 50) / scale || n * scale % SECTOR_BYTES != 0) return false;
    sectors = n * scale / SECTOR_BYTES;
    return true;
}

bool ParseSettledGeometry(const std::string& text, SettledGeometry& settled) {
    const size_t colon = text.find(':');
    uint64_t lba = 0;
    if (colon == std::string::npos || !ParseUnsigned(text.substr(0, colon), uint64_t{1} << 48, lba)) return false;
    // Zero and the empty optionals mark fields not yet seen, so a field given twice is refused
    // below.
    settled = {lba, 0, std::nullopt, std::nullopt};
    for (const std::string& field : Split(text.substr(colon + 1), ',')) {
        const size_t equals = field.find('=');
        const std::string name = field.substr(0, equals);
        uint64_t n = 0;
        if (equals == std::string::npos || !ParseUnsigned(field.substr(equals + 1), uint64_t{1} << 48, n)) return false;
        // A power of two shares no bit with the number below it: 8 & 7 is 0, but 6 & 5 is 4. Zero
        // would pass that test, hence n >= 1.
        if (name == "cluster" && n >= 1 && n <= 128 && (n & (n - 1)) == 0 && settled.sectorsPerCluster == 0)
            settled.sectorsPerCluster = static_cast<uint32_t>(n);
        else if (name == "root" && n % 16 == 0 && n <= 4096 && !settled.rootEntries) settled.rootEntries = static_cast<uint32_t>(n);
        else if (name == "start" && n < lba && !settled.start) settled.start = n;
        else return false;
    }
    // "63:start=1" is enough by itself; "63:root=512,start=1" is not, as a root size needs a
    // cluster size.
    return settled.sectorsPerCluster != 0 || (settled.start && !settled.rootEntries);
}

bool ParseVersion(const std::string& text, Version& version) {
    const auto parts = Split(text, '.');
    uint64_t major = 0, minor = 0;
    // One minor digit is refused, as "6.2" could mean 6.02 or 6.20. The count is tested first, so
    // parts[1] exists.
    if (parts.size() != 2 || parts[1].size() < 2 || parts[1].size() > 3) return false;
    if (!ParseUnsigned(parts[0], 255, major) || !ParseUnsigned(parts[1], 255, minor)) return false;
    version = {static_cast<uint8_t>(major), static_cast<uint8_t>(minor)};
    return true;
}

bool ParseChs(const std::string& text, BiosGeometry& geometry) {
    const auto parts = Split(text, '/');
    uint64_t c = 0, h = 0, s = 0;
    // The limits make the casts below lossless. Zero is refused for cylinders and heads but
    // allowed for sectors.
    if (parts.size() != 3 || !ParseUnsigned(parts[0], 0xFFFFFFFFu, c) || !ParseUnsigned(parts[1], 256, h) ||
        !ParseUnsigned(parts[2], 63, s) || c == 0 || h == 0)
        return false;
    geometry = {static_cast<uint32_t>(c), static_cast<uint32_t>(h), static_cast<uint32_t>(s)};
    return true;
}

bool ParseAtaOption(const std::string& text, AtaOption& option) {
    const size_t equals = text.find('=');
    // The first "=" divides, so the path may contain more of them: "PM=a=b.img" gives "a=b.img".
    if (equals == std::string::npos || equals + 1 == text.size()) return false;
    option.path = text.substr(equals + 1);
    return ParseAtaPosition(text.substr(0, equals), option.position);
}

DiskArgument ParseDiskArgument(const std::string& word) {
    DiskArgument disk;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    for (char c : word) disk.name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (disk.name.size() == 1 && disk.name[0] >= '1' && disk.name[0] <= '4') {
        disk.kind = DiskArgument::Kind::Bios;
        disk.biosNumber = disk.name[0] - '0';
        return disk;
    }
    // Renamed before the lookup, so both the position and the name come out as PM.
    if (disk.name == "IDE") disk.name = "PM";
    if (ParseAtaPosition(disk.name, disk.position)) disk.kind = DiskArgument::Kind::Ata;
    return disk;
}

}  // namespace host
