// How the deep scan fetches its sectors: in runs of one EDD transfer into the buffer the
// platform lends, tested in place. It must find, leave out and count unreadable exactly
// what the sector-by-sector walk (no buffer lent, as on DOS) does.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "host/cli/notices/scan_notices.h"
#include "test_support.h"

namespace {

using testing_support::AttachDisk;
using testing_support::FatSector;
using testing_support::RunOn;
using testing_support::TempImage;

const host::BiosGeometry GEOMETRY{20, 16, 63};
constexpr uint64_t SECTORS = 20 * 16 * 63;
constexpr uint64_t LAST_CANDIDATE = SECTORS - 2;  // every sector with one after it

struct Fat {
    uint64_t start;
    uint32_t size;
};

struct DiskCase {
    const char* name;
    std::vector<Fat> fats;           // two copies each, back to back
    std::vector<uint64_t> decoys;    // a signature sector without a twin
    std::set<uint64_t> unreadable;
    bool edd;
    int rows;  // rows the report shows
};

void Write(const TempImage& image, const DiskCase& c) {
    for (const Fat& fat : c.fats)
        for (uint32_t k = 0; k < fat.size; ++k) {
            // Entries in range for a FAT16 copy of the size, and no two FATs alike.
            const auto sector = FatSector(static_cast<uint16_t>(fat.start % 1000 + 3 * k), k == 0);
            image.Write(fat.start + k, sector);
            image.Write(fat.start + fat.size + k, sector);
        }
    for (uint64_t lba : c.decoys) image.Write(lba, FatSector(static_cast<uint16_t>(lba), true));
}

struct ScanEnd : testing_support::RunResult {
    int32_t unreadable = -1;
    int32_t unprinted = -1;
    std::vector<std::vector<uint8_t>> packets;  // of every function 42h call
    uint64_t served = 0;  // transfers the lent read-ahead found in place
};

class DoneCount : public host::ScanNotices {
public:
    DoneCount() : host::ScanNotices(true) {}
    void ScanDone(int32_t unreadableCount) override {
        unreadable = unreadableCount;
        host::ScanNotices::ScanDone(unreadableCount);
    }
    int32_t unreadable = -1;
};

ScanEnd DeepScan(const std::string& path, const DiskCase& c, bool lent) {
    host::VirtualPc pc;
    host::BiosDisk& disk = AttachDisk(pc, path, GEOMETRY, c.edd);
    disk.faults.unreadable = c.unreadable;
    pc.runOptions.deepScan = true;
    if (!lent) pc.runOptions.transferSectors = 0;
    DoneCount notices;
    pc.observer = &notices;
    pc.Log().enabled = true;
    ScanEnd end;
    static_cast<testing_support::RunResult&>(end) = RunOn(pc, "1");
    end.unreadable = notices.unreadable;
    end.unprinted = notices.UnprintedCount();
    end.served = pc.Bios().LentAhead().Served();
    for (const host::LoggedCall& call : pc.Log().calls)
        if (call.vector == 0x13 && platform::High(call.before.ax) == 0x42) end.packets.push_back(call.request);
    return end;
}

// The table's rows: the lines after its heading that begin with a cylinder number.
int RowCount(const std::string& output) {
    const size_t heading = output.find("---Start CHS");
    if (heading == std::string::npos) return 0;
    int rows = 0;
    for (size_t at = output.find("\r\n", heading); at != std::string::npos; at = output.find("\r\n", at + 2)) {
        const char first = at + 2 < output.size() ? output[at + 2] : 'x';
        if (first == ' ' || (first >= '0' && first <= '9')) ++rows;
    }
    return rows;
}

uint16_t Word(const std::vector<uint8_t>& packet, size_t at) {
    uint16_t w = 0;
    std::memcpy(&w, packet.data() + at, 2);
    return w;
}

TEST(DeepScanRuns, FindAndCountAsTheSectorBySectorWalk) {
    const DiskCase cases[] = {
        {"a FAT across the end of a run", {{126, 40}}, {}, {}, true, 1},
        {"two FATs in one run, decoys at run ends", {{300, 10}, {320, 12}}, {0, 126, 127, 253, 254}, {}, true, 2},
        {"unreadable sectors, one inside a FAT", {{2000, 30}}, {700}, {500, 501, 2010, 9000}, true, 1},
        {"a FAT whose copy 2 ends the disk", {{SECTORS - 400, 200}}, {SECTORS - 401}, {}, true, 1},
        {"a FAT whose copy 2 would pass the end", {{SECTORS - 399, 200}}, {}, {SECTORS - 402}, true, 0},
        {"no EDD: function 02h", {{5000, 20}}, {130}, {6000}, false, 1},
        {"nothing at all", {}, {}, {}, true, 0},
    };
    for (const DiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempImage image(SECTORS);
        Write(image, c);
        const ScanEnd runs = DeepScan(image.Path(), c, true);
        const ScanEnd sectors = DeepScan(image.Path(), c, false);
        EXPECT_EQ(runs.code, 0);
        EXPECT_EQ(runs.output, sectors.output);
        EXPECT_EQ(RowCount(runs.output), c.rows) << runs.output;
        EXPECT_EQ(runs.unreadable, sectors.unreadable);
        EXPECT_EQ(runs.unreadable > 0, !c.unreadable.empty());
        EXPECT_EQ(runs.unprinted, sectors.unprinted);
    }
}

// Each run is one function 42h call of up to 127 sectors into the lent buffer (from
// 9000:0000 on), laid one after another through it, so that the BIOS reads eight runs
// at once; a FAT found is passed over without being read again by a run. The
// examination's calls (eight sectors or one, into the core's own buffers) come on top.
TEST(DeepScanRuns, RunsFillTheLentBufferInOrder) {
    constexpr uint64_t START = 4000;
    constexpr uint32_t SIZE = 200;
    constexpr uint32_t LENT_SECTORS = 8 * 127;
    const DiskCase c{"one FAT", {{START, SIZE}}, {}, {}, true, 1};
    TempImage image(SECTORS);
    Write(image, c);
    const ScanEnd runs = DeepScan(image.Path(), c, true);
    EXPECT_EQ(RowCount(runs.output), 1) << runs.output;
    uint64_t runSectors = 0;
    uint32_t nextAt = 0;  // in sectors from the lent buffer's start
    size_t runCalls = 0;
    for (const auto& packet : runs.packets) {
        ASSERT_EQ(packet.size(), 16u);
        const uint16_t count = Word(packet, 2);
        const uint16_t segment = Word(packet, 6);
        if (segment < 0x9000) {
            EXPECT_TRUE(count == 8 || count == 1) << count;
            continue;
        }
        EXPECT_EQ(Word(packet, 4), 0);
        const uint32_t at = (segment - 0x9000u) / 32;
        EXPECT_EQ((segment - 0x9000u) % 32, 0u) << "on a sector of the buffer";
        EXPECT_EQ(at, nextAt == LENT_SECTORS ? 0 : nextAt) << "run " << runCalls;
        EXPECT_LE(count, 127);
        EXPECT_LE(at + count, LENT_SECTORS);
        nextAt = at + count;
        runSectors += count;
        ++runCalls;
    }
    // Every candidate once, less those between the end of the FAT's run and its copy 2's end.
    const uint64_t runEnd = (START / 127 + 1) * 127;
    EXPECT_EQ(runSectors, LAST_CANDIDATE + 1 - (START + 2 * SIZE - runEnd));
    EXPECT_LE(runCalls, (LAST_CANDIDATE + 1) / 127 + 2);
    EXPECT_GE(runs.served, runCalls * 7 / 8 - 2) << "of " << runCalls << " runs";
    EXPECT_GT(DeepScan(image.Path(), c, false).packets.size(), 5 * runs.packets.size());
}

}  // namespace
