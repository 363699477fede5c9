// ddrescue's mapfile: the parser's table of accepted and refused texts (with the line it
// names), how a map fits an image, which sectors it leaves unreadable, and the layer
// that fails their reads until they are written.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "host/storage/mapfile_layer.h"
#include "host/storage/mapfile_parse.h"

namespace {

using host::ByteRange;
using host::MAPFILE_OPEN_END;
using host::MapfileFault;
using host::SectorRange;

const char* const HEAD = "# Mapfile. Created by GNU ddrescue version 1.27\n# current_pos  current_status  current_pass\n";

// Each row is parsed on its own. The fault and line are compared for all rows, the end and ranges
// only for accepted ones.
TEST(MapfileParse, ReadsWhatDdrescueWritesAndRefusesTheRestAtItsLine) {
    struct Case {
        const char* name;
        std::string text;
        MapfileFault fault;
        // Counted from 1, with comments and blank lines included. A refused line gives its own
        // number; an accepted text, or one that runs out too early, gives its last line, and an
        // empty text gives 0.
        int line;
        // The byte just after the last block. Refused rows put 0 here, which is not compared.
        uint64_t end;
        // Half-open byte ranges of every status but '+'. Blocks of 0x200 bytes at 0x200, 0x400 and
        // 0x600 with different statuses become one range, {0x200, 0x800}; the finished block at
        // 0x800 keeps the one at 0xA00 apart.
        std::vector<ByteRange> unfinished;
    };
    // Positions and sizes take C's prefixes: 01000 is octal for 512, so that block ends at 1024.
    // An end may reach 2^63 - 1, as 0xC00 + 0x7FFFFFFFFFFFF3FF does, but 0x200 +
    // 0x7FFFFFFFFFFFFFFF passes it and is refused.
    const Case cases[] = {
        {"all finished", std::string(HEAD) + "0x000F0000     +               1\n#      pos        size  status\n"
                                             "0x00000000  0x00100000  +\n",
         MapfileFault::None, 5, 0x100000, {}},
        {"every kind not finished, joined when adjacent", "0 ?\n0 0x200 +\n0x200 0x200 -\n0x400 0x200 *\n"
                                                          "0x600 0x200 /\n0x800 0x200 +\n0xA00 0x200 ?\n",
         MapfileFault::None, 7, 0xC00, {{0x200, 0x800}, {0xA00, 0xC00}}},
        {"decimal, octal, upper-case hex, no pass, blanks, CR LF, no last newline",
         "  # indented comment\r\n\n10 F\r\n0 512 +\r\n512 01000 -\r\n1024 0X200 +", MapfileFault::None, 6, 1536,
         {{512, 1024}}},
        {"a block of no bytes", "0 +\n0 0 -\n0 0x200 +\n", MapfileFault::None, 3, 0x200, {}},
        {"ddrescuelog's open end", "0 ?\n0 0xA00 +\n0xA00 0x200 -\n0xC00 0x7FFFFFFFFFFFF3FF +\n", MapfileFault::None,
         4, MAPFILE_OPEN_END, {{0xA00, 0xC00}}},
        {"empty", "", MapfileFault::NoStatusLine, 0, 0, {}},
        {"comments only", "# a\n# b\n", MapfileFault::NoStatusLine, 2, 0, {}},
        {"block line where the status line goes", "0 0x400 +\n", MapfileFault::NoStatusLine, 1, 0, {}},
        {"unknown current status", "0 x 1\n0 0x200 +\n", MapfileFault::NoStatusLine, 1, 0, {}},
        {"pass not a number", "0 + one\n0 0x200 +\n", MapfileFault::NoStatusLine, 1, 0, {}},
        {"status line only", "0 +\n", MapfileFault::NoBlocks, 1, 0, {}},
        {"unknown block status", "0 +\n0 0x200 x\n", MapfileFault::BadBlockLine, 2, 0, {}},
        {"negative position", "0 +\n-1 0x200 +\n", MapfileFault::BadBlockLine, 2, 0, {}},
        {"a word too many", "0 +\n0 0x200 + junk\n", MapfileFault::BadBlockLine, 2, 0, {}},
        {"a word short", "0 +\n0 0x200\n", MapfileFault::BadBlockLine, 2, 0, {}},
        {"bad digit", "0 +\n0 0x20G +\n", MapfileFault::BadBlockLine, 2, 0, {}},
        {"octal 8", "0 +\n0 08 +\n", MapfileFault::BadBlockLine, 2, 0, {}},
        {"beyond 2^63", "0 +\n0x200 0x8000000000000000 +\n", MapfileFault::BadBlockLine, 2, 0, {}},
        {"end beyond 2^63", "0 +\n0 0x200 +\n0x200 0x7FFFFFFFFFFFFFFF -\n", MapfileFault::BadBlockLine, 3, 0, {}},
        {"a gap", "0 +\n0 0x200 +\n0x400 0x200 -\n", MapfileFault::NotContiguous, 3, 0, {}},
        {"an overlap", "0 +\n0 0x400 +\n0x200 0x200 -\n", MapfileFault::NotContiguous, 3, 0, {}},
        {"not from byte 0", "0 +\n# blocks\n0x200 0x200 +\n", MapfileFault::NotFromStart, 3, 0, {}},
    };
    for (const Case& c : cases) {
        const host::Mapfile map = host::ParseMapfile(c.text);
        EXPECT_EQ(map.fault, c.fault) << c.name;
        EXPECT_EQ(map.line, c.line) << c.name;
        if (c.fault != MapfileFault::None) continue;
        EXPECT_EQ(map.end, c.end) << c.name;
        EXPECT_EQ(map.unfinished, c.unfinished) << c.name;
    }
}

// What decides is where the finished data ends, not only where the map ends: an image may stop
// anywhere from the last finished byte on, but not before it.
TEST(MapfileParse, FitsAnImageOfItsSizeOrOneThatDdrescueLeftShortOfItsUnfinishedTail) {
    const host::Mapfile exact = host::ParseMapfile("0 +\n0 0x400 +\n");
    const host::Mapfile tail = host::ParseMapfile("0 +\n0 0x400 +\n0x400 0x400 -\n0x800 0x200 ?\n");
    // 0x200 + 0x7FFFFFFFFFFFFDFF is 2^63 - 1, the open end, so this map sets no size of its own
    // and the disk is as long as the image.
    const host::Mapfile open = host::ParseMapfile("0 +\n0 0x200 +\n0x200 0x7FFFFFFFFFFFFDFF -\n");
    struct Case {
        const char* name;
        // Refers to the maps parsed above, so they must outlive the table.
        const host::Mapfile& map;
        uint64_t bytes;
        // Said of the map, except CutShort: Short is a map that ends before the image does, Longer
        // one whose finished data runs past the image's end. CutShort is an image that lacks only
        // unfinished bytes.
        host::MapfileFit fit;
        // The disk size in bytes, which for a cut image is the map's end and not the image's. 0
        // means that no size is checked.
        uint64_t disk;
    };
    const Case cases[] = {
        {"exact", exact, 0x400, host::MapfileFit::Fits, 0x400},
        {"image longer", exact, 0x401, host::MapfileFit::Short, 0},
        {"image shorter than what was rescued", exact, 0x3FF, host::MapfileFit::Longer, 0},
        {"image cut where rescued data ends", tail, 0x400, host::MapfileFit::CutShort, 0xA00},
        {"image cut inside the unfinished tail", tail, 0x900, host::MapfileFit::CutShort, 0xA00},
        {"unfinished tail written", tail, 0xA00, host::MapfileFit::Fits, 0xA00},
        {"open end", open, 0x200, host::MapfileFit::Fits, 0x200},
        {"open end, large image", open, 1 << 30, host::MapfileFit::Fits, 1 << 30},
        {"open end, image short of what was rescued", open, 0x1FF, host::MapfileFit::Longer, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::FitMapfile(c.map, c.bytes), c.fit) << c.name;
        if (c.disk != 0) {
            EXPECT_EQ(host::MappedDiskBytes(c.map, c.bytes), c.disk) << c.name;
        }
    }
}

// Byte ranges widen outwards to whole sectors of 512 bytes: {1023, 1024} starts in sector 1 and
// ends at the start of sector 2, giving {1, 2}. {512, 600} and {700, 1100} widen to {1, 2} and {1,
// 3}, which join.
TEST(MapfileSectors, ASectorIsReadableOnlyWhenAllOfItWasFinished) {
    struct Case {
        const char* name;
        std::vector<ByteRange> unfinished;
        // Sectors on the disk. Results are clipped to it: with 10, an open range from byte 4096
        // gives {8, 10}, and one from byte 5120 gives nothing.
        uint64_t sectors;
        std::vector<SectorRange> unreadable;
    };
    const Case cases[] = {
        {"whole sectors", {{512, 1536}}, 10, {{1, 3}}},
        {"one byte taints its sector", {{1023, 1024}, {4096, 4097}}, 10, {{1, 2}, {8, 9}}},
        {"ranges within one sector join", {{512, 600}, {700, 1100}}, 10, {{1, 3}}},
        {"cut at the disk's end", {{4096, MAPFILE_OPEN_END}}, 10, {{8, 10}}},
        {"beyond the last whole sector", {{5120, 5200}}, 10, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(host::UnreadableSectors(c.unfinished, c.sectors), c.unreadable) << c.name;
}

// Sectors in memory, each filled with its number.
class MemoryDisk : public host::DiskLayer {
public:
    // The number is kept in one byte, so it would repeat after 256 sectors; the test below uses
    // 32.
    explicit MemoryDisk(uint64_t sectors) : bytes_(sectors * host::SECTOR_BYTES) {
        for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<uint8_t>(i / host::SECTOR_BYTES);
    }
    uint64_t SectorCount() const override { return bytes_.size() / host::SECTOR_BYTES; }
    // Always succeeds, so a failed read in the test below can come only from the layer above. The
    // caller must stay within the disk, as the range is not checked.
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override {
        std::memcpy(out, &bytes_[lba * host::SECTOR_BYTES], size_t{count} * host::SECTOR_BYTES);
        return true;
    }
    int Write(uint64_t lba, uint32_t count, const uint8_t* in) override {
        std::memcpy(&bytes_[lba * host::SECTOR_BYTES], in, size_t{count} * host::SECTOR_BYTES);
        return 0;
    }

private:
    std::vector<uint8_t> bytes_;
};

// Sectors 4, 5 and 20 start out unreadable. Order matters: the table of reads must run before the
// write, which changes what can be read.
TEST(MapfileLayer, ReadsFailWhereverAnUnreadSectorLiesUntilItIsWritten) {
    MemoryDisk disk(32);
    // The disk is declared first, so it is destroyed after the layer built on it.
    host::MapfileLayer layer(disk, {{4, 6}, {20, 21}}, 32);
    std::vector<uint8_t> buffer(32 * host::SECTOR_BYTES);
    struct Case {
        uint64_t lba;
        uint32_t count;
        bool reads;
    };
    // Reads that stop just short of an unread sector or start just after it, beside ones that
    // touch it: 6 + 14 covers sectors 6 to 19 and succeeds, while 19 + 2 reaches sector 20 and
    // fails.
    const Case before[] = {{0, 4, true}, {0, 5, false}, {3, 2, false}, {5, 1, false}, {6, 14, true},
                           {0, 32, false}, {19, 2, false}, {21, 11, true}};
    for (const Case& c : before) EXPECT_EQ(layer.Read(c.lba, c.count, buffer.data()), c.reads) << c.lba << "+" << c.count;
    EXPECT_TRUE(layer.Read(6, 1, buffer.data()));
    EXPECT_EQ(buffer[0], 6) << "the sector below, read through";

    // A value unlike the 5 that fills sector 5, so reading it back shows the written data and not
    // the old.
    const std::vector<uint8_t> written(host::SECTOR_BYTES, 0xAB);
    // Writes the second half of the range {4, 6}, so only that sector may become readable and the
    // range must shrink to {4, 5}.
    ASSERT_EQ(layer.Write(5, 1, written.data()), 0);
    EXPECT_FALSE(layer.Read(4, 2, buffer.data())) << "sector 4 is still unread";
    ASSERT_TRUE(layer.Read(5, 1, buffer.data()));
    EXPECT_EQ(buffer[0], 0xAB);
    EXPECT_FALSE(layer.Read(0, 32, buffer.data())) << "sectors 4 and 20 are still unread";
}

}  // namespace
