// The deep scan's rules for the bytes of a FAT: its candidates' first bytes, the FAT32
// opening, which entries a FAT of a given length can hold, and the longest copy of a type.
#include <gtest/gtest.h>

#include <initializer_list>

#include "fatsearch/deep_candidate.h"
#include "fatsearch/fat_entries.h"
#include "fatsearch/pair_class.h"

namespace {

// Lays head over the start of a sector filled with rest, so a case states just the bytes its rule
// looks at. Nothing bounds i, so head must be no longer than the sector.
SectorBuffer Bytes(std::initializer_list<uint8_t> head, uint8_t rest = 0) {
    SectorBuffer s;
    // The fill comes before the head, which overwrites it from offset 0; no case depends on what a
    // new SectorBuffer holds.
    for (uint8_t& b : s.bytes) b = rest;
    size_t i = 0;
    for (uint8_t b : head) s.bytes[i++] = b;
    return s;
}

// Width is in bytes and i counts within the sector, not within the FAT. Bytes go low first: width
// 2, entry 200, value 25599 (63FFh) puts FFh at offset 400 and 63h at 401. Width 1 sets a single
// byte, which is how a FAT12 case changes part of its packed 12-bit entries.
void SetEntry(SectorBuffer& s, int width, int i, uint32_t value) {
    for (int b = 0; b < width; ++b) s.bytes[width * i + b] = static_cast<uint8_t>(value >> (8 * b));
}

// Takes the sector by value, so a head shared by several cases stays as it was. By default the
// other entries are zero, free ones, and the entry set here alone decides the result.
SectorBuffer WithEntry(int width, int i, uint32_t value, SectorBuffer s = Bytes({})) {
    SetEntry(s, width, i, value);
    return s;
}

// FAT12 entries 0 to 3 of a floppy: F0h media, end-of-chain, cluster 3, end-of-chain.
SectorBuffer Fat12Head(uint16_t entry2) {
    // Entry 2 fills byte 3 and the low half of byte 4; the high half of byte 4 and byte 5 are
    // entry 3, FFFh. For 3071 (BFFh) bytes 3 to 5 are FFh, FBh, FFh.
    return Bytes({0xF0, 0xFF, 0xFF, static_cast<uint8_t>(entry2), static_cast<uint8_t>(0xF0 | (entry2 >> 8)), 0xFF});
}

TEST(DeepSignature, MediaBytesThenTwoFFh) {
    struct Case {
        const char* name;
        SectorBuffer sector;
        bool candidate;
    };
    // One byte short of an erased sector: still a candidate, so the erased check has to reach the
    // last byte before it rejects.
    SectorBuffer allButLast = Bytes({}, 0xFF);
    allButLast.bytes[511] = 0xFE;
    const Case cases[] = {
        {"fixed disk", Bytes({0xF8, 0xFF, 0xFF}), true},
        {"floppy", Bytes({0xF0, 0xFF, 0xFF}), true},
        {"media F9h", Bytes({0xF9, 0xFF, 0xFF}), true},
        {"media FFh", Bytes({0xFF, 0xFF, 0xFF}), true},
        {"FFh bytes but the last", allButLast, true},
        {"no media byte F1h", Bytes({0xF1, 0xFF, 0xFF}), false},
        {"no media byte F7h", Bytes({0xF7, 0xFF, 0xFF}), false},
        {"second byte FEh", Bytes({0xF8, 0xFE, 0xFF}), false},
        {"third byte 7Fh", Bytes({0xF0, 0xFF, 0x7F}), false},
        {"erased: FFh alone", Bytes({}, 0xFF), false},
    };
    for (const Case& c : cases) {
        const SectorBuffer& s = c.sector;
        EXPECT_EQ(HasDeepFatSignature(s.bytes), c.candidate) << c.name;
        // The default scan's signature stays F8h FFh FFh alone.
        EXPECT_EQ(HasFatSignature(s), s.bytes[0] == 0xF8 && s.bytes[1] == 0xFF && s.bytes[2] == 0xFF) << c.name;
    }
}

TEST(FatEntries, OpensAsFat32) {
    struct Case {
        const char* name;
        SectorBuffer sector;
        bool fat32;
    };
    // The top four bits count in entry 0 but not in entry 1. A FAT16 opening read as 32 bits gives
    // FFFFFFF8h for entry 0, and its top Fh is what tells it from FAT32's 0FFFFFF8h.
    const Case cases[] = {
        {"mkfs.fat", Bytes({0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}), true},
        {"reserved bits of entry 1", Bytes({0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF}), true},
        {"volume left dirty", Bytes({0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x07}), true},
        {"hard error noted", Bytes({0xF0, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x03}), true},
        {"end-of-chain F8h", Bytes({0xF8, 0xFF, 0xFF, 0x0F, 0xF8, 0xFF, 0xFF, 0x0F}), true},
        {"FAT16 opening", Bytes({0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), false},
        {"entry 1 a cluster", Bytes({0xF8, 0xFF, 0xFF, 0x0F, 0x05, 0x00, 0x00, 0x00}), false},
        {"entry 1 bad", Bytes({0xF8, 0xFF, 0xFF, 0x0F, 0xF7, 0xFF, 0xFF, 0x0F}), false},
        {"entry 0 not a media byte", Bytes({0xF4, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}), false},
        {"entry 0 not all ones", Bytes({0xF8, 0xFF, 0xFE, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(OpensAsFat32(c.sector.bytes), c.fat32) << c.name;
}

TEST(FatEntries, ValidForTheTypeAndLengthOfTheCopy) {
    struct Case {
        const char* name;
        SectorBuffer sector;
        int32_t index;
        int32_t copySectors;
        FatType type;
        bool valid;
    };
    // Sector 1 opens with the high byte of entry 341, which is split; read as an entry of
    // its own, 01h would be cluster 1.
    SectorBuffer fat12Split = Bytes({0x01});
    const SectorBuffer fat16Head = Bytes({0xF8, 0xFF, 0xFF, 0xFF});
    const SectorBuffer fat32Head = Bytes({0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F});
    const Case cases[] = {
        {"FAT12 floppy head", Fat12Head(3), 0, 9, FatType::Fat12, true},
        // 9 sectors hold 3072 entries of 12 bits: clusters 2 to 3071.
        {"FAT12 last cluster", Fat12Head(3071), 0, 9, FatType::Fat12, true},
        {"FAT12 past the copy", Fat12Head(3072), 0, 9, FatType::Fat12, false},
        {"FAT12 cluster 1", Fat12Head(1), 0, 9, FatType::Fat12, false},
        {"FAT12 bad cluster", Fat12Head(0xFF7), 0, 9, FatType::Fat12, true},
        {"FAT12 media F7h", Bytes({0xF7, 0xFF, 0xFF}), 0, 9, FatType::Fat12, false},
        {"FAT12 split entry left out", fat12Split, 1, 9, FatType::Fat12, true},
        {"FAT12 entry 343 cluster 1", WithEntry(1, 2, 0x10, fat12Split), 1, 9, FatType::Fat12, false},
        {"FAT16 head", fat16Head, 0, 100, FatType::Fat16, true},
        {"FAT16 head, volume dirty", WithEntry(2, 1, 0x7FFF, fat16Head), 0, 100, FatType::Fat16, true},
        {"FAT16 entry 1 a cluster", WithEntry(2, 1, 0x0003, fat16Head), 0, 100, FatType::Fat16, false},
        // 100 sectors hold 25600 entries of 16 bits.
        {"FAT16 last cluster", WithEntry(2, 200, 25599), 3, 100, FatType::Fat16, true},
        {"FAT16 past the copy", WithEntry(2, 200, 25600), 3, 100, FatType::Fat16, false},
        {"FAT16 end-of-chain", WithEntry(2, 200, 0xFFF8), 3, 100, FatType::Fat16, true},
        {"FAT16 reserved FFF0h", WithEntry(2, 200, 0xFFF0), 3, 100, FatType::Fat16, false},
        {"FAT16 entry 0 outside sector 0", WithEntry(2, 0, 0x0001), 3, 100, FatType::Fat16, false},
        {"FAT32 head", fat32Head, 0, 4032, FatType::Fat32, true},
        // 4032 sectors hold 516096 entries of 32 bits; the high four bits are reserved.
        {"FAT32 last cluster", WithEntry(4, 100, 516095), 7, 4032, FatType::Fat32, true},
        {"FAT32 past the copy", WithEntry(4, 100, 516096), 7, 4032, FatType::Fat32, false},
        {"FAT32 reserved bits", WithEntry(4, 100, 0xF0000005), 7, 4032, FatType::Fat32, true},
        {"FAT32 end-of-chain", WithEntry(4, 100, 0x0FFFFFFF), 7, 4032, FatType::Fat32, true},
        {"FAT32 bad", WithEntry(4, 100, 0x0FFFFFF7), 7, 4032, FatType::Fat32, true},
        {"program bytes as FAT32", Bytes({0x55, 0x48, 0x89, 0xE5, 0x48, 0x83, 0xEC, 0x10}), 7, 4032,
         FatType::Fat32, false},
        {"FAT16 head as FAT32", fat16Head, 0, 4032, FatType::Fat32, false},
        {"FAT32 head as FAT16", fat32Head, 0, 100, FatType::Fat16, false},
        {"free sector", Bytes({}), 5, 12, FatType::Fat12, true},
        // A copy padded to whole clusters: 12 sectors hold the entries of 4084 clusters, the
        // rest is blank.
        {"FAT12 padded, last cluster", Fat12Head(4095), 0, 32, FatType::Fat12, true},
        {"FAT12 padding blank", Bytes({}), 12, 32, FatType::Fat12, true},
        {"FAT12 padding not blank", WithEntry(1, 300, 0x01), 31, 32, FatType::Fat12, false},
        {"FAT12 padding's first byte", Bytes({0x02}), 12, 128, FatType::Fat12, false},
    };
    for (const Case& c : cases) EXPECT_EQ(EntriesValid(c.sector, c.index, c.copySectors, c.type), c.valid) << c.name;
}

TEST(FatEntries, FloppyMediaBytesAreFat12Alone) {
    // An int, since a uint8_t counter would wrap from FFh to 0 and the loop would not end; it also
    // prints as a number in a failure message.
    for (int media = 0xF0; media <= 0xFF; ++media) {
        // F1h to F7h are no media bytes, so which type they could belong to is left unasked.
        if (media > 0xF0 && media < 0xF8) continue;
        const bool fixedOrRemovable = media == 0xF0 || media == 0xF8;
        EXPECT_TRUE(MediaCanBe(FatType::Fat12, static_cast<uint8_t>(media))) << media;
        EXPECT_EQ(MediaCanBe(FatType::Fat16, static_cast<uint8_t>(media)), fixedOrRemovable) << media;
        EXPECT_EQ(MediaCanBe(FatType::Fat32, static_cast<uint8_t>(media)), fixedOrRemovable) << media;
    }
}

// The longest copy of a type, padded to whole clusters of 128 sectors.
TEST(FatEntries, LongestCopyOfEachType) {
    struct Case {
        FatType type;
        int32_t longest;
        int32_t padded;
    };
    for (const Case& c : {Case{FatType::Fat12, 12, 128}, Case{FatType::Fat16, 256, 256},
                          Case{FatType::Fat32, 2097152, 2097152}}) {
        EXPECT_EQ(LongestCopy(c.type), c.longest);
        EXPECT_EQ(LongestPaddedCopy(c.type), c.padded);
        EXPECT_TRUE(CopyCanBe(c.type, 1));
        EXPECT_TRUE(CopyCanBe(c.type, c.padded));
        EXPECT_FALSE(CopyCanBe(c.type, c.padded + 1));
    }
}

// As far as a copy of the candidate's kind can be long (a FAT32 copy: as long as its file
// system fits), and never past the disk's end.
TEST(DeepSearchWindow, ByTheOpeningAndTheRoomLeft) {
    struct Case {
        const char* name;
        SectorBuffer sector;
        Lba candidate, lastLba;
        int32_t window;
    };
    const SectorBuffer fat16 = Bytes({0xF8, 0xFF, 0xFF, 0xFF});
    const SectorBuffer fat32 = Bytes({0xF8, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F});
    const Case cases[] = {
        {"fixed disk", fat16, 1000, 100000000, 17000},
        {"floppy media F0h", Bytes({0xF0, 0xFF, 0xFF}), 1000, 100000000, 17000},
        {"FAT32", fat32, 1000, 100000000, 2097152},
        {"FAT32 with media F0h", Bytes({0xF0, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}), 0, 100000000, 2097152},
        // Two copies of 10102 sectors and 7974 clusters of one sector, a sixteenth of those
        // the copy names past 128 sectors of padding, fill the 100002 sectors.
        {"FAT32, 100001 sectors left", fat32, 0, 100001, 10102},
        {"FAT32, 300 sectors left", fat32, 0, 299, 132},
        {"FAT32, 200 sectors left: copy 2 ends on the last", fat32, 0, 199, 100},
        {"media F9h", Bytes({0xF9, 0xFF, 0xFF}), 1000, 100000000, 128},
        {"FAT32 opening of media FFh", Bytes({0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F}), 0, 100000000, 128},
        {"10 sectors left", fat16, 90, 100, 5},
        {"11 sectors left: copy 2 ends on the last", fat16, 89, 100, 6},
        {"the last candidate", fat16, 99, 100, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(DeepSearchWindow(c.candidate, c.sector, c.lastLba), c.window) << c.name;
}

}  // namespace
