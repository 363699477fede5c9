// quorvan_map_bench: what the disk map (--map FILE.svg) costs. First the drawing alone, of
// an 8 TiB disk with a FAT of two million pairs, for damage in one burst, spread over the
// FAT and on every other pair: the runs kept, their memory, the time to draw, the size
// of the file (goal: under 1 MiB). Then the program itself on a sparse 8 TiB image,
// examining a FAT of two million pairs and scanning the disk, with and without --map
// (goal: under 100 ms more). Prints figures; asserts nothing.
// Usage: quorvan_map_bench QUORVAN
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "child_run.h"
#include "host/cli/map/disk_map.h"
#include "test_support.h"

namespace {

constexpr uint64_t DISK_SECTORS = uint64_t{1} << 34;  // 8 TiB
constexpr int32_t PAIRS = 2000000;
constexpr int32_t FAT_START = 64;  // cylinder 0, head 1, sector 2

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

struct Damage {
    const char* name;
    host::PairClass (*state)(int32_t pair);
};

const Damage DAMAGES[] = {
    {"one burst (3 pairs)", [](int32_t i) { return i >= 5 && i <= 7 ? host::PairClass::Repairable : host::PairClass::Good; }},
    {"one pair in 1,000 bad", [](int32_t i) { return i % 1000 == 0 ? host::PairClass::Bad : host::PairClass::Good; }},
    {"every other pair bad", [](int32_t i) { return i % 2 == 0 ? host::PairClass::Bad : host::PairClass::Good; }},
    // The most rectangles: each cell of 489 pairs in another state than the one before.
    {"a new state every cell", [](int32_t i) { return static_cast<host::PairClass>(i / 489 % 4); }},
};

void DrawFigures(const Damage& damage) {
    host::RunRecord record;
    record.run = platform::RunNote{128, 1024, 255, 63, true, false, platform::RunMode::Examination, 1024 * 255 * 63, true};
    record.rows = {{FAT_START, FAT_START + PAIRS, PAIRS, 0, 0, 0, true, true, platform::LeftOutReason::None}};
    record.rowPairs.resize(1);
    for (int32_t i = 0; i < PAIRS; ++i) record.rowPairs[0].Add(i, damage.state(i));
    host::RunFacts facts;
    facts.commandWords = {"1"};
    facts.biosDisks = {{"/dev/sdx", DISK_SECTORS, false}};
    const auto start = std::chrono::steady_clock::now();
    const host::DiskMap map = host::DrawDiskMap({record, facts, "2026-12-24 10:00 UTC"});
    const double ms = MillisecondsSince(start);
    const host::PairRuns& pairs = record.rowPairs[0];
    std::printf("  %-26s %9zu runs %9.1f KiB kept %8.1f ms to draw %8.1f KiB of SVG\n", damage.name, pairs.RunCount(),
                static_cast<double>(pairs.MemoryBytes()) / 1024, ms, static_cast<double>(map.svg.size()) / 1024);
}

// The sparse image: two copies of zeros (every pair good) but for fdisk's filler over
// pairs 1000 to 1009 of copy 1 and other bytes in one pair of every 50,000.
void MakeImage(const testing_support::TempImage& image) {
    for (int32_t pair = 1000; pair < 1010; ++pair) image.Write(FAT_START + pair, testing_support::FilledSector(0xF6));
    for (int32_t pair = 25000; pair < PAIRS; pair += 50000) image.Write(FAT_START + pair, testing_support::FilledSector(0x5A));
}

// The fastest of three runs, with the largest peak resident set among them.
bench::ChildFigures BestRun(const std::vector<std::string>& argv) {
    bench::ChildFigures best;
    for (int i = 0; i < 3; ++i) {
        const bench::ChildFigures f = bench::RunChild(argv, "/dev/null");
        const long peak = std::max(f.peakRssKiB, best.peakRssKiB);
        if (i == 0 || f.wallMs < best.wallMs) best = f;
        best.peakRssKiB = peak;
    }
    return best;
}

void ProgramFigures(const std::string& quorvan, const std::string& image, const std::string& what,
                    const std::vector<std::string>& words, const std::string& svg) {
    std::vector<std::string> plain = {quorvan, "--disk", image, "--no-progress"};
    plain.insert(plain.end(), words.begin(), words.end());
    std::vector<std::string> mapped = plain;
    mapped.insert(mapped.begin() + 4, {"--map", svg});
    const bench::ChildFigures without = BestRun(plain);
    const bench::ChildFigures with = BestRun(mapped);
    struct stat st{};
    stat(svg.c_str(), &st);
    std::printf("  %s:\n    without --map %8.1f ms, peak %6ld KiB, exit %d\n"
                "    with --map    %8.1f ms, peak %6ld KiB, exit %d: %+.1f ms, %.1f KiB of SVG\n",
                what.c_str(), without.wallMs, without.peakRssKiB, without.exitCode, with.wallMs, with.peakRssKiB,
                with.exitCode, with.wallMs - without.wallMs, static_cast<double>(st.st_size) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvan_map_bench QUORVAN\n");
        return 2;
    }
    std::printf("Drawing the map of an 8 TiB disk with a FAT of 2,000,000 pairs, once each:\n");
    for (const Damage& d : DAMAGES) DrawFigures(d);

    std::printf("The program on a sparse 8 TiB image (best of three runs each):\n");
    const testing_support::TempImage image(DISK_SECTORS);
    MakeImage(image);
    const std::string svg = image.Path() + ".svg";
    ProgramFigures(argv[1], image.Path(), "examination of the 2,000,000 pairs", {"1", "0", "1", "2", "2000000"}, svg);
    ProgramFigures(argv[1], image.Path(), "scan of the disk", {"1"}, svg);
    std::remove(svg.c_str());
    return 0;
}
