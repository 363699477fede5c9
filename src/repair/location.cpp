/*
 * Turns four command words into numbers and tests them against the disk before a sector number is
 * computed. The order matters: read the words, test the ranges, convert the start, then test the
 * size from that start.
 */
#include "repair/location.h"

#include "base/text_output.h"

namespace {

bool Within(int32_t value, int32_t lowest, int32_t highest) { return value >= lowest && value <= highest; }

}  // namespace

LocationWords ReadLocationWords(const CommandWords& words) {
    LocationWords location;
    location.cylinder = ParseDecimal(words.words[2].chars);
    location.head = ParseDecimal(words.words[3].chars);
    location.sector = ParseDecimal(words.words[4].chars);
    location.fatSize = ParseDecimal(words.words[5].chars);
    return location;
}

bool LocationInRange(const LocationWords& location, const DriveParams& params) {
    bool inRange = true;
    if (!Within(location.cylinder.value, 0, params.cylinders - 1)) {
        PrintLine("Cylinder out of range.");
        inRange = false;
    }
    if (!Within(location.head.value, 0, params.heads - 1)) {
        PrintLine("Head out of range.");
        inRange = false;
    }
    // Sectors count from 1, cylinders and heads from 0, hence the different bounds.
    if (!Within(location.sector.value, 1, params.sectorsPerTrack)) {
        PrintLine("Sector out of range.");
        inRange = false;
    }
    return inRange;
}

bool FatSizeFits(Lba fat1Start, const DecimalValue& fatSize, const DriveParams& params) {
    if (fatSize.overflow || fatSize.value < 0) return false;
    // The sector just after copy 2, in 64 bits so that doubling a large size cannot overflow. On
    // 30240 sectors with start 63, size 15088 ends at 30239 and fits; 15089 gives 30241 and does
    // not.
    const int64_t end = static_cast<int64_t>(fat1Start) + 2 * static_cast<int64_t>(fatSize.value);
    return end <= static_cast<int64_t>(TotalSectors(params)) - 1;
}

Lba LocationStart(const LocationWords& location, const DriveParams& params) {
    // In range: the head is below 255 and the sector at most 63.
    return ChsToLba(location.cylinder.value, static_cast<int16_t>(location.head.value),
                    static_cast<int16_t>(location.sector.value), params);
}
