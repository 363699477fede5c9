#include "host/pc/ata_identify.h"

#include <algorithm>

namespace host {

namespace {

constexpr uint16_t FIXED_DEVICE = 0x0040;         // word 0: not removable
constexpr uint16_t LBA_SUPPORTED = 0x0200;        // word 49 bit 9
constexpr uint16_t CURRENT_FIELDS_VALID = 0x0001; // word 53 bit 0: words 54 to 58
constexpr char MODEL[] = "QUORVAN VIRTUAL ATA DISK";
constexpr char FIRMWARE[] = QUORVAN_VERSION;

uint16_t Low16(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
uint16_t High16(uint32_t v) { return static_cast<uint16_t>(v >> 16); }

// `text` padded with blanks to 2 x `words` bytes, the first character of each pair in
// the high byte of its word, as ATA strings are stored.
void PutAtaString(IdentifyData& data, size_t first, size_t words, const std::string& text) {
    std::string padded = text.substr(0, 2 * words);
    padded.resize(2 * words, ' ');
    for (size_t i = 0; i < words; ++i) {
        const auto high = static_cast<uint8_t>(padded[2 * i]);
        const auto low = static_cast<uint8_t>(padded[2 * i + 1]);
        data[first + i] = static_cast<uint16_t>(high << 8 | low);
    }
}

}  // namespace

AtaGeometry DefaultAtaGeometry(uint64_t sectorCount) {
    const uint64_t cylinders = sectorCount / (ATA_DEFAULT_HEADS * ATA_DEFAULT_SECTORS);
    return {static_cast<uint32_t>(std::min<uint64_t>(cylinders, ATA_MAX_CYLINDERS)), ATA_DEFAULT_HEADS,
            ATA_DEFAULT_SECTORS};
}

uint32_t LbaCapacity(uint64_t sectorCount) { return static_cast<uint32_t>(std::min(sectorCount, ATA_LBA28_LIMIT)); }

IdentifyData BuildIdentifyData(uint64_t sectorCount, const std::string& serial) {
    IdentifyData data{};
    const AtaGeometry g = DefaultAtaGeometry(sectorCount);
    const uint32_t chsSectors = g.cylinders * g.heads * g.sectors;
    const uint32_t capacity = LbaCapacity(sectorCount);

    data[0] = FIXED_DEVICE;
    data[1] = Low16(g.cylinders);
    data[3] = Low16(g.heads);
    data[6] = Low16(g.sectors);
    PutAtaString(data, 10, 10, serial);
    PutAtaString(data, 23, 4, FIRMWARE);
    PutAtaString(data, 27, 20, MODEL);
    data[49] = LBA_SUPPORTED;
    data[53] = CURRENT_FIELDS_VALID;
    data[54] = Low16(g.cylinders);  // the current geometry is the default one
    data[55] = Low16(g.heads);
    data[56] = Low16(g.sectors);
    data[57] = Low16(chsSectors);
    data[58] = High16(chsSectors);
    data[60] = Low16(capacity);
    data[61] = High16(capacity);
    return data;
}

}  // namespace host
