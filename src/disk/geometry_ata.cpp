#include "base/decimal_text.h"
#include "base/environment_value.h"
#include "base/text.h"
#include "disk/ata_disk.h"
#include "disk/geometry_paths.h"

namespace {

constexpr int32_t LBA_CYLINDER_THRESHOLD = 16000;
constexpr int32_t TRANSLATION_THRESHOLD = 1024;
constexpr int32_t TRANSLATED_CYLINDER_LIMIT = 1023;
constexpr int32_t TRANSLATION_HEAD_STEPS[] = {32, 64, 128};
constexpr int32_t LAST_RESORT_HEADS = 255;
constexpr uint16_t CURRENT_GEOMETRY_VALID = 0x0001;  // word 53 bit 0: words 54 to 58 are valid

// Words 60 (low half) and 61 as one signed 32-bit number.
int32_t LbaCapacity(const IdentifyBlock& block) {
    const uint32_t low = static_cast<uint16_t>(IdentifyWord(block, 60));
    const uint32_t high = static_cast<uint16_t>(IdentifyWord(block, 61));
    return static_cast<int32_t>(high << 16 | low);
}

// KDHEADS: "ORIGINAL" in any letter case keeps the drive's heads; a number above 0,
// rounded half to even, sets them; anything else (also a number beyond 32 bits) is 0,
// no override.
int32_t HeadOverride(int32_t heads) {
    EnvironmentValue value = ReadEnvironmentValue("KDHEADS");
    if (!value.set) return 0;
    ToUpperCase(value.chars);
    if (TextEquals(value.chars, "ORIGINAL")) return heads;
    const DecimalValue number = ParseDecimal(value.chars);
    return !number.overflow && number.value > 0 ? number.value : 0;
}

// At most 1023 cylinders with 32, 64 or 128 heads, else 255 heads.
void Translate(Geometry& g) {
    const int32_t product = g.cylinders * g.heads;
    for (int32_t heads : TRANSLATION_HEAD_STEPS) {
        if (product / heads <= TRANSLATED_CYLINDER_LIMIT) {
            g.cylinders = product / heads;
            g.heads = heads;
            return;
        }
    }
    g.cylinders = product / LAST_RESORT_HEADS;
    g.heads = LAST_RESORT_HEADS;
}

void ChooseHeads(Geometry& g) {
    const int32_t heads = HeadOverride(g.heads);
    if (heads == 0) {
        if (g.cylinders > TRANSLATION_THRESHOLD) Translate(g);
        return;
    }
    g.cylinders = g.cylinders * g.heads / heads;
    g.heads = heads;
}

// The drive's own geometry, by which CHS register values are formed.
void StoreDriveGeometry(const IdentifyBlock& block, DriveParams& params) {
    const bool current = (static_cast<uint16_t>(IdentifyWord(block, 53)) & CURRENT_GEOMETRY_VALID) != 0;
    params.ataHeads = IdentifyWord(block, current ? 55 : 3);
    params.ataSectorsPerTrack = IdentifyWord(block, current ? 56 : 6);
}

Geometry NotFound() {
    Geometry g;
    g.cylinders = -1;
    return g;
}

}  // namespace

// A device whose data would make a divisor below 1 counts as one that did not answer
// sensibly: the default heads and sectors always, the drive's own ones in CHS mode.
Geometry DetectAtaGeometry(DriveCode code, DriveParams& params) {
    IdentifyBlock block;
    if (AtaIdentify(code, block) == FLAG_FALSE) return NotFound();
    Geometry g;
    g.cylinders = IdentifyWord(block, 1);
    g.heads = IdentifyWord(block, 3);
    g.sectorsPerTrack = IdentifyWord(block, 6);
    if (g.heads < 1 || g.sectorsPerTrack < 1) return NotFound();

    const int32_t lbaCylinders = LbaCapacity(block) / g.heads / g.sectorsPerTrack;
    params.ataLbaMode = FLAG_FALSE;
    if (lbaCylinders > g.cylinders && g.cylinders > LBA_CYLINDER_THRESHOLD) {
        g.cylinders = lbaCylinders;
        params.ataLbaMode = FLAG_TRUE;
    }
    StoreDriveGeometry(block, params);
    if (params.ataLbaMode == FLAG_FALSE && (params.ataHeads < 1 || params.ataSectorsPerTrack < 1)) return NotFound();
    ChooseHeads(g);
    return g;
}
