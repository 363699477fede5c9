#include "fatsearch/fat_likeness.h"

#include "fatsearch/fat_entries.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "fatsearch/pair_reads.h"
#include "fatsearch/second_fat.h"
#include "repair/fat_shape.h"

namespace {

constexpr FatType TYPES[] = {FatType::Fat12, FatType::Fat16, FatType::Fat32};

uint8_t Bit(FatType type) { return static_cast<uint8_t>(1u << static_cast<uint8_t>(type)); }

// The judgement under way; the comparison's visitor counts into it.
struct Judgement {
    uint8_t types;          // the FAT types still possible, one bit each
    int32_t pairIndex;      // the pair the visitor sees next
    int32_t fat12Shaped;    // pairs whose entries are valid as FAT12
    int32_t looksLikeFat;   // pairs that pass the FAT-shape test
};

Judgement judgement;

bool Speaks(const SectorBuffer& sector, bool read) { return read && !IsFdiskFilled(sector); }

template <typename Test>
bool PairPasses(const PairRead& read, Test test) {
    // Each copy is tested on its own, so a damaged sector in copy 1 does not fail a pair whose
    // copy 2 passes.
    return (Speaks(fatRun.fat1Sector, read.fat1Read) && test(fatRun.fat1Sector)) ||
           (Speaks(fatRun.fat2Sector, read.fat2Read) && test(fatRun.fat2Sector));
}

// A pair of filler or unread sectors alone tells nothing and drops no type.
bool PairSpeaks(const PairRead& read) {
    return Speaks(fatRun.fat1Sector, read.fat1Read) || Speaks(fatRun.fat2Sector, read.fat2Read);
}

uint8_t TypesOfFirstPairs(uint8_t media, const DriveParams& params) {
    const int32_t size = fatRun.fatSize;
    uint8_t types = 0;
    for (FatType type : TYPES)
        if (CopyCanBe(type, size) && MediaCanBe(type, media)) types = static_cast<uint8_t>(types | Bit(type));
    for (int32_t k = 0; k < size && k < FIRST_SECTORS_TESTED && types != 0; ++k) {
        const PairRead read = ReadFatPair(fatRun.fat1Start + k, PairOrder::Copy1First, params);
        // Without this skip a silent pair would fail PairPasses for every type and clear them all.
        if (!PairSpeaks(read)) continue;
        for (FatType type : TYPES) {
            const auto valid = [&](const SectorBuffer& s) { return EntriesValid(s, k, size, type); };
            if ((types & Bit(type)) != 0 && !PairPasses(read, valid))
                types = static_cast<uint8_t>(types & ~Bit(type));
        }
    }
    return types;
}

// A type whose padding (the sectors past its longest copy) is not blank is no more possible.
void DropTypesOfDirtyPadding(const PairRead& read, int32_t k) {
    for (FatType type : TYPES) {
        const auto valid = [&](const SectorBuffer& s) { return EntriesValid(s, k, fatRun.fatSize, type); };
        if ((judgement.types & Bit(type)) != 0 && k >= LongestCopy(type) && PairSpeaks(read) &&
            !PairPasses(read, valid))
            judgement.types = static_cast<uint8_t>(judgement.types & ~Bit(type));
    }
}

void CountShapedPair(const PairRead& read) {
    const int32_t k = judgement.pairIndex++;
    DropTypesOfDirtyPadding(read, k);
    const auto fat12 = [k](const SectorBuffer& s) { return EntriesValid(s, k, fatRun.fatSize, FatType::Fat12); };
    if ((judgement.types & Bit(FatType::Fat12)) != 0 && PairPasses(read, fat12)) ++judgement.fat12Shaped;
    if (PairPasses(read, LooksLikeFat)) ++judgement.looksLikeFat;
}

// A strict majority: 5 of 9 pairs pass (5 > 4), 4 of 8 do not (4 > 4). Silent pairs stay in the
// total and so weigh against the FAT.
bool MostPairs(int32_t count) { return count > fatRun.fatSize - count; }

}  // namespace

FatVerdict JudgeFatPair(uint8_t media, const DriveParams& params) {
    // Cleared here because the return for no type left comes before CompareFatPair, which clears
    // them itself.
    fatRun.goodCount = fatRun.repairableCount = fatRun.badCount = 0;
    judgement = {TypesOfFirstPairs(media, params), 0, 0, 0};
    if (judgement.types == 0) return FatVerdict::InvalidEntries;
    CompareFatPair(params, CountShapedPair);
    const bool fat12 = (judgement.types & Bit(FatType::Fat12)) != 0 && MostPairs(judgement.fat12Shaped);
    const uint8_t wider = static_cast<uint8_t>(Bit(FatType::Fat16) | Bit(FatType::Fat32));
    const bool shaped = (judgement.types & wider) != 0 && MostPairs(judgement.looksLikeFat);
    return fat12 || shaped ? FatVerdict::Fat : FatVerdict::NotFatShaped;
}
