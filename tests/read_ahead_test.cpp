// Read-ahead and prefetch below int 13h: every read returns the bytes of the file, the
// core's int 13h calls do not change, and the stride of the whole-disk scan is seen and
// advised, in ranges, only while its reads wait for the device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "error_print.h"
#include "host/storage/disk_image.h"
#include "test_support.h"

namespace {

using testing_support::AttachDisk;
using testing_support::FatSector;
using testing_support::FilledSector;
using testing_support::RunOn;
using testing_support::Sector;
using testing_support::TempImage;

// A file of `sectors` random sectors.
void FillRandom(const TempImage& image, uint64_t sectors, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(sectors * 512);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    FILE* f = std::fopen(image.Path().c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

struct Request {
    uint64_t lba;
    uint32_t count;
};

// The read patterns of the scans: sequential, two interleaved streams, a stride, jumps.
std::vector<Request> Requests(uint64_t sectors) {
    std::vector<Request> r;
    for (uint64_t lba = 0; lba < 600; lba += 8) r.push_back({lba, 8});
    for (uint64_t k = 1000; k < 1400; ++k) r.push_back({k, 1}), r.push_back({k + 300, 1});
    for (uint64_t c = 2; c < 40; ++c)
        for (uint64_t offset : {1, 32, 64, 95}) r.push_back({c * 100 + offset, 8});
    for (uint64_t lba = sectors - 200; lba + 3 <= sectors; lba += 3) r.push_back({lba, 3});
    r.push_back({sectors - 1, 1});
    r.push_back({127, 127});
    for (uint64_t lba = 1100; lba + 127 <= 1700; lba += 127) r.push_back({lba, 127});  // long, in order
    r.push_back({5, 1});
    r.push_back({6, 2});
    return r;
}

TEST(ReadAhead, EveryReadReturnsTheBytesOfTheFile) {
    constexpr uint64_t SECTORS = 6000;
    for (const bool sparse : {false, true}) {
        SCOPED_TRACE(sparse ? "a sparse file with islands of data" : "random data");
        TempImage file(SECTORS);
        if (sparse) {
            for (uint64_t lba : {3, 100, 101, 130, 550, 1200, 1299, 1300, 5999})
                file.Write(lba, FatSector(static_cast<uint16_t>(lba), lba % 2 == 0));
        } else {
            FillRandom(file, SECTORS, 7);
        }
        host::DiskImage image;
        host::StorageError error;
        ASSERT_TRUE(image.Open(file.Path(), error)) << error;
        image.UseReadAhead(true);
        std::vector<uint8_t> buffer(127 * 512);
        for (const Request& request : Requests(SECTORS)) {
            SCOPED_TRACE(request.lba);
            ASSERT_TRUE(image.Read(request.lba, request.count, buffer.data()));
            for (uint32_t i = 0; i < request.count; ++i)
                ASSERT_TRUE(std::equal(buffer.begin() + i * 512, buffer.begin() + (i + 1) * 512,
                                       file.Read(request.lba + i).begin()));
        }
        EXPECT_FALSE(image.Read(SECTORS - 2, 3, buffer.data())) << "past the end";
        EXPECT_LT(image.Counters().readCalls, Requests(SECTORS).size() / 2) << "sequential reads come in blocks";
    }
}

TEST(ReadAhead, AWrittenSectorIsReadBackAsWritten) {
    TempImage file(4096);
    FillRandom(file, 4096, 3);
    host::DiskImage image;
    host::StorageError error;
    ASSERT_TRUE(image.Open(file.Path(), error)) << error;
    image.UseReadAhead(true);
    std::vector<uint8_t> buffer(8 * 512);
    ASSERT_TRUE(image.Read(0, 8, buffer.data()));
    ASSERT_TRUE(image.Read(8, 8, buffer.data()));  // the block now holds sector 20
    ASSERT_TRUE(image.OpenForWriting(error)) << error;
    const Sector written = FilledSector(0x3C);
    ASSERT_EQ(image.Write(20, 1, written.data()), 0);
    ASSERT_TRUE(image.Read(16, 8, buffer.data()));
    EXPECT_TRUE(std::equal(written.begin(), written.end(), buffer.begin() + 4 * 512));
}

// The whole-disk scan's reads: 8 sectors at a few offsets of every cylinder.
struct StrideCase {
    const char* name;
    uint64_t sectorsPerCylinder;
    std::vector<uint64_t> offsets;
    size_t rangesPerCycle;  // the cycle's reads advised as this many ranges
};

const StrideCase STRIDE_CASES[] = {
    {"255 heads, 63 sectors", 255 * 63, {1, 32, 64, 95}, 1},
    {"16 heads, 63 sectors", 16 * 63, {1, 32, 64, 95}, 1},
    {"16 heads, 17 sectors", 16 * 17, {1, 32, 18, 49}, 1},
    {"1 head, 63 sectors", 63, {1, 32}, 1},
    {"reads too far apart for one range", 2000, {1, 1000}, 2},
};

constexpr uint64_t FILE_BYTES = uint64_t{1} << 40;

uint64_t StrideOffset(const StrideCase& c, uint64_t cylinder, uint64_t offset) {
    return (cylinder * c.sectorsPerCylinder + offset) * 512;
}

bool Advised(const std::vector<host::StridePrefetch::Range>& log, uint64_t offset, uint32_t length) {
    for (const auto& r : log)
        if (r.offset <= offset && offset + length <= r.offset + r.length) return true;
    return false;
}

TEST(StridePrefetch, SeesTheStrideAndAdvisesNothingWhileTheCacheHoldsEveryRead) {
    for (const StrideCase& c : STRIDE_CASES) {
        SCOPED_TRACE(c.name);
        host::StridePrefetch prefetch;
        const uint64_t stride = c.sectorsPerCylinder * 512;
        for (uint64_t cylinder = 1; cylinder <= 100; ++cylinder) {
            for (uint64_t offset : c.offsets) {
                if (cylinder <= 6) {
                    EXPECT_EQ(prefetch.Stride(), cylinder > 3 ? stride : 0) << cylinder;
                }
                prefetch.Note(-1, FILE_BYTES, StrideOffset(c, cylinder, offset), 4096, true);
            }
        }
        EXPECT_EQ(prefetch.Stride(), stride);
        EXPECT_EQ(prefetch.Advised(), 0u);
    }
}

// From a device that keeps the reads waiting, every read of the pattern after the first
// three cycles lies in a range advised before it is made; no range is advised twice, and
// the advice comes in batches, each cycle's reads in its ranges.
TEST(StridePrefetch, AdvisesAheadInRangesWhatWaited) {
    constexpr uint64_t CYCLES = 200;
    for (const StrideCase& c : STRIDE_CASES) {
        SCOPED_TRACE(c.name);
        host::StridePrefetch prefetch;
        std::vector<host::StridePrefetch::Range> log;
        prefetch.LogAdvice(&log);
        for (uint64_t cylinder = 1; cylinder <= CYCLES; ++cylinder) {
            for (uint64_t offset : c.offsets) {
                const uint64_t at = StrideOffset(c, cylinder, offset);
                if (cylinder > 4) {
                    ASSERT_TRUE(Advised(log, at, 4096)) << "cylinder " << cylinder << " + " << offset;
                }
                prefetch.Note(-1, FILE_BYTES, at, 4096, false);
            }
        }
        std::vector<host::StridePrefetch::Range> sorted = log;
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
        for (size_t i = 1; i < sorted.size(); ++i)
            EXPECT_LE(sorted[i - 1].offset + sorted[i - 1].length, sorted[i].offset) << "advised twice";
        // At most the cycles read and CYCLES_AHEAD beyond them, each as its ranges.
        EXPECT_LE(log.size(), (CYCLES + host::StridePrefetch::CYCLES_AHEAD) * c.rangesPerCycle);
        EXPECT_GE(log.size(), (CYCLES - 3) * c.rangesPerCycle);
    }
}

TEST(StridePrefetch, StopsOnceTheCacheHoldsWhatComes) {
    const StrideCase& c = STRIDE_CASES[0];
    host::StridePrefetch prefetch;
    uint64_t cylinder = 1;
    auto readCylinders = [&](uint64_t count, bool cached) {
        for (const uint64_t end = cylinder + count; cylinder < end; ++cylinder)
            for (uint64_t offset : c.offsets) prefetch.Note(-1, FILE_BYTES, StrideOffset(c, cylinder, offset), 4096, cached);
    };
    readCylinders(10, false);
    EXPECT_GT(prefetch.Advised(), 0u) << "a cold start is advised";
    readCylinders(3 * host::StridePrefetch::CYCLES_AHEAD, true);
    const uint64_t advised = prefetch.Advised();
    readCylinders(1000, true);
    EXPECT_EQ(prefetch.Advised(), advised) << "a warm stretch is not";
    readCylinders(1, false);
    EXPECT_GT(prefetch.Advised(), advised) << "and reads that wait start it again";
}

// The kernel fails a read from the cache now and then (a page that would start its own
// read-ahead): such a read alone among cached ones starts no advice.
TEST(StridePrefetch, ALoneReadThatWaitsAdvisesNothing) {
    const StrideCase& c = STRIDE_CASES[0];
    host::StridePrefetch prefetch;
    uint64_t reads = 0;
    for (uint64_t cylinder = 1; cylinder <= 400; ++cylinder)
        for (uint64_t offset : c.offsets)
            prefetch.Note(-1, FILE_BYTES, StrideOffset(c, cylinder, offset), 4096, ++reads % 50 != 0);
    EXPECT_EQ(prefetch.Stride(), c.sectorsPerCylinder * 512);
    EXPECT_EQ(prefetch.Advised(), 0u);
}

TEST(StridePrefetch, ReadsWithoutAPatternAdviseNothing) {
    host::StridePrefetch prefetch;
    std::mt19937 random(5);
    for (int i = 0; i < 200; ++i) prefetch.Note(-1, uint64_t{1} << 40, random() % 100000 * 512, 4096, false);
    EXPECT_EQ(prefetch.Stride(), 0u);
    EXPECT_EQ(prefetch.Advised(), 0u);
}

// Writes the file's pages back and drops them from the page cache; false when the cache
// keeps them anyway (a file system that ignores the advice).
bool Evict(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t byte = 0;
    iovec one{&byte, 1};
    const bool dropped = fdatasync(fd) == 0 && posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 &&
                         preadv2(fd, &one, 1, 4096, RWF_NOWAIT) < 0;
    close(fd);
    return dropped;
}

// The default scan's stride read through the raw layer: a file in the page cache gets no
// advice at all, the same file evicted gets it.
TEST(ReadAhead, AdvisesOnlyAFileTheCacheLacks) {
    constexpr uint64_t CYLINDER = 128;  // a small file, sure to stay in the page cache
    constexpr uint64_t CYLINDERS = 60;
    TempImage file(CYLINDERS * CYLINDER);
    FillRandom(file, CYLINDERS * CYLINDER, 9);
    for (const bool evicted : {false, true}) {
        SCOPED_TRACE(evicted ? "evicted" : "in the page cache");
        if (evicted && !Evict(file.Path())) GTEST_SKIP() << "this file system keeps the pages";
        host::DiskImage image;
        host::StorageError error;
        ASSERT_TRUE(image.Open(file.Path(), error)) << error;
        image.UseReadAhead(true);
        std::vector<uint8_t> buffer(8 * 512);
        for (uint64_t cylinder = 1; cylinder < CYLINDERS; ++cylinder)
            for (uint64_t offset : {1, 32, 64, 95}) {
                ASSERT_TRUE(image.Read(cylinder * CYLINDER + offset, 8, buffer.data()));
                ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + 512, file.Read(cylinder * CYLINDER + offset).begin()));
            }
        ASSERT_NE(image.Prefetch(), nullptr);
        EXPECT_EQ(image.Prefetch()->Stride(), CYLINDER * 512);
        if (evicted) {
            EXPECT_GT(image.Prefetch()->Advised(), 0u);
        } else {
            EXPECT_EQ(image.Prefetch()->Advised(), 0u);
        }
    }
}

// Interrupts and port accesses with their registers and request blocks, one text each.
std::vector<std::string> CallTexts(const host::CallLog& log) {
    std::vector<std::string> texts;
    for (const host::LoggedCall& call : log.calls) {
        char text[160];
        const auto& b = call.before;
        const auto& a = call.after;
        std::snprintf(text, sizeof text, "%d %02X %04X %04X %04X %04X %04X %04X %04X -> %04X %04X %04X %04X %04X p%X=%X",
                      static_cast<int>(call.kind), call.vector, b.ax, b.bx, b.cx, b.dx, b.si, b.ds, b.es, a.ax, a.bx,
                      a.cx, a.dx, a.flags, call.port, call.value);
        std::string line = text;
        for (uint8_t byte : call.request) {
            line += ' ';
            line += std::to_string(byte);
        }
        texts.push_back(line);
    }
    return texts;
}

// A disk of 100 cylinders with a FAT pair where the default scan looks, one where only
// the deep scan does, and fdisk's filler in both.
void MakeDisk(const TempImage& image) {
    const uint64_t starts[] = {20 * 1008 + 32, 60 * 1008 + 500};
    for (uint64_t start : starts) {
        for (uint32_t k = 0; k < 40; ++k) {
            image.Write(start + k, FatSector(static_cast<uint16_t>(start + k), k == 0));
            image.Write(start + 40 + k, FatSector(static_cast<uint16_t>(start + k), k == 0));
        }
        image.Write(start + 5, FilledSector(0xF6));
    }
}

TEST(ReadAhead, LeavesTheCallLogOfEveryRunAsItIs) {
    struct Case {
        const char* words;
        bool deep;
    };
    const Case cases[] = {{"1", false}, {"1", true}, {"1 20 0 33 40", false}, {"1 60 7 60 40 REPAIR", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        std::vector<std::string> logs[2];
        std::string outputs[2];
        std::vector<uint8_t> images[2];
        for (int withReadAhead = 0; withReadAhead < 2; ++withReadAhead) {
            TempImage image(100 * 1008);
            MakeDisk(image);
            host::VirtualPc pc;
            AttachDisk(pc, image.Path()).storage.Raw()->UseReadAhead(withReadAhead == 1);
            pc.runOptions.deepScan = c.deep;
            pc.Log().enabled = true;
            const auto run = RunOn(pc, c.words);
            EXPECT_EQ(run.code, 0);
            logs[withReadAhead] = CallTexts(pc.Log());
            outputs[withReadAhead] = run.output;
            if (c.words[std::string(c.words).size() - 1] == 'R') images[withReadAhead] = image.Contents();
        }
        EXPECT_GT(logs[0].size(), 10u);
        EXPECT_EQ(logs[0], logs[1]);
        EXPECT_EQ(outputs[0], outputs[1]);
        EXPECT_TRUE(images[0] == images[1]) << "the repair wrote the same sectors";
        if (!images[0].empty()) {
            EXPECT_NE(outputs[1].find("Sectors repaired:   1 "), std::string::npos) << outputs[1];
        }
    }
}

}  // namespace
