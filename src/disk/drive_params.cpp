/*
 * Converts between linear sector numbers and cylinder, head and sector. SplitLba takes its counts
 * as arguments, so it also serves geometries other than the logical one in DriveParams.
 */
#include "disk/drive_params.h"

int32_t TotalSectors(const DriveParams& params) {
    return params.cylinders * params.heads * params.sectorsPerTrack;
}

Lba ChsToLba(int32_t cylinder, int16_t head, int16_t sector, const DriveParams& params) {
    const int32_t s = params.sectorsPerTrack;
    return cylinder * params.heads * s + head * s + sector - 1;
}

ChsAddress SplitLba(Lba lba, int32_t heads, int32_t sectorsPerTrack) {
    // Sector 5000 over 16 heads and 63 sectors: track 79, so cylinder 4, head 15, sector 24.
    const int32_t track = lba / sectorsPerTrack;
    ChsAddress chs;
    chs.sector = static_cast<int16_t>(lba % sectorsPerTrack + 1);
    chs.head = static_cast<int16_t>(track % heads);
    chs.cylinder = track / heads;
    return chs;
}

ChsAddress LbaToChs(Lba lba, const DriveParams& params) {
    return SplitLba(lba, params.heads, params.sectorsPerTrack);
}

int16_t ShiftLeft8(int16_t x) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(x) << 8));
}

// Shifted as unsigned, so zeros come in from the left: -1 gives 255.
int16_t ShiftRight8(int16_t x) { return static_cast<int16_t>(static_cast<uint16_t>(x) >> 8); }
