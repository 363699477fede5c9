// quorvan_bench: times the whole-disk scan of large sparse images on the virtual PC
// against the floor, the same host reads done by a bare loop of pread, and shows the
// memory a scan adds; then the scan of one smaller image through each container format
// next to raw. Usage: quorvan_bench [--containers GiB] [GiB ...] (default 100 400,
// containers on 4 GiB; --containers 0 leaves them out).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "bench_image.h"
#include "container_benchmark.h"
#include "host/pc/bios_disk_services.h"
#include "host/storage/container_image.h"
#include "measure.h"

namespace {

constexpr int ROUNDS = 3;  // after a warm-up run; the fastest of each kind is shown

// Scan and floor are each the fastest of their own kind, so the two records may come from
// different rounds.
struct SizeResult {
    uint64_t gibibytes = 0;
    bench::RunFigures scan;
    bench::RunFigures floor;
};

// Compares wall time alone but returns the whole record, so the CPU times, counts and memory shown
// beside it belong to the same run. A tie keeps `a`, the earlier run.
const bench::RunFigures& Faster(const bench::RunFigures& a, const bench::RunFigures& b) {
    return b.wallMs < a.wallMs ? b : a;
}

void PrintImage(const bench::BenchImage& image, uint64_t gibibytes) {
    const host::BiosGeometry g = host::DefaultBiosGeometry(image.SectorCount());
    std::printf("== %llu GiB image: %llu sectors; BIOS geometry %u/%u/%u (function 08h), %llu cylinders in all\n",
                static_cast<unsigned long long>(gibibytes), static_cast<unsigned long long>(image.SectorCount()),
                g.cylinders, g.heads, g.sectors, static_cast<unsigned long long>(image.Cylinders()));
    std::printf("FATs placed (two copies each; F6h sectors in the first copy):\n");
    for (const bench::PlacedFat& fat : image.Fats()) {
        std::printf("  LBA %11llu  cylinder %6llu + %2u  size %5u  fdisk-filled %zu\n",
                    static_cast<unsigned long long>(fat.Start()), static_cast<unsigned long long>(fat.cylinder),
                    fat.offset, fat.size, fat.fdiskFilled.size());
    }
}

void PrintReport(const bench::ScanResult& scan) {
    std::printf("Report (exit code %d):\n", scan.exitCode);
    std::string line;
    // A row is printed when its LF arrives, with every CR dropped: "A\r\nB\r\n" gives the rows A
    // and B, and an empty line gives an empty row.
    for (char ch : scan.output) {
        if (ch == '\r') continue;
        if (ch != '\n') {
            line += ch;
            continue;
        }
        std::printf("  | %s\n", line.c_str());
        line.clear();
    }
}

void PrintRow(const char* name, const bench::RunFigures& f, bool scan) {
    // The floor runs no virtual PC and so raises no disk interrupts; a dash keeps its column from
    // reading as a measured zero.
    const std::string interrupts = scan ? std::to_string(f.diskInterrupts) : "-";
    std::printf("  %-6s %10.1f %10.1f %10.1f %10s %10llu %12llu %10ld %9ld\n", name, f.wallMs, f.userMs, f.systemMs,
                interrupts.c_str(), static_cast<unsigned long long>(f.readCalls),
                static_cast<unsigned long long>(f.readBytes), f.rssBeforeKiB, f.growthKiB);
}

void PrintFigures(const SizeResult& r) {
    std::printf("Figures (fastest of %d warm runs; memory in KiB):\n", ROUNDS);
    std::printf("  %-6s %10s %10s %10s %10s %10s %12s %10s %9s\n", "", "wall ms", "user ms", "sys ms", "int 13h",
                "reads", "read bytes", "rss", "growth");
    PrintRow("scan", r.scan, true);
    PrintRow("floor", r.floor, false);
    std::printf("  (rss: resident set as the run began, the benchmark's own read trace included;\n"
                "   growth: its peak during the run less that)\n");
    // Above 1 is what the virtual PC and the scanning code cost over the bare reads: 150 ms
    // against 100 ms prints 1.50.
    std::printf("  scan/floor: %.2f\n\n", r.scan.wallMs / r.floor.wallMs);
}

SizeResult MeasureSize(uint64_t gibibytes) {
    // The image belongs to this call, so its file is gone before the next size is made and two
    // large images never exist together.
    const bench::BenchImage image(gibibytes);
    PrintImage(image, gibibytes);

    // The first scan warms the page cache and records the reads the floor repeats.
    std::vector<host::DiskRead> trace;
    const bench::ScanResult first = bench::RunScan(image.Path(), &trace);
    PrintReport(first);
    std::printf("Warm-up scan, read trace on: %.1f ms, growth %ld KiB (the trace itself)\n", first.figures.wallMs,
                first.figures.growthKiB);

    // The timed scans below pass no trace, so neither the recording nor its memory counts in their
    // figures. The trace stays allocated meanwhile, which is why the rss column includes it.
    SizeResult r{gibibytes, {}, {}};
    // Floor and scan take turns, so a slow spell of the host tends to touch both kinds instead of
    // skewing the ratio.
    for (int round = 0; round < ROUNDS; ++round) {
        const bench::RunFigures floor = bench::RunFloor(image.Path(), trace);
        const bench::ScanResult scan = bench::RunScan(image.Path());
        if (scan.output != first.output) std::printf("  (a later scan printed a different report)\n");
        // Round 0 must seed the records: their initial wall time of 0 would beat every real run in
        // Faster.
        r.floor = round == 0 ? floor : Faster(r.floor, floor);
        r.scan = round == 0 ? scan.figures : Faster(r.scan, scan.figures);
    }
    PrintFigures(r);
    return r;
}

void PrintSummary(const std::vector<SizeResult>& results) {
    std::printf("Summary:\n  %8s %10s %10s %8s %10s %10s %14s\n", "GiB", "scan ms", "floor ms", "ratio", "int 13h",
                "reads", "growth KiB");
    for (const SizeResult& r : results) {
        std::printf("  %8llu %10.1f %10.1f %8.2f %10llu %10llu %14ld\n", static_cast<unsigned long long>(r.gibibytes),
                    r.scan.wallMs, r.floor.wallMs, r.scan.wallMs / r.floor.wallMs,
                    static_cast<unsigned long long>(r.scan.diskInterrupts),
                    static_cast<unsigned long long>(r.scan.readCalls), r.scan.growthKiB);
    }
    // This peak covers the whole process so far and never falls, so it includes the traces of all
    // sizes. Printed before the container runs, it leaves those out.
    std::printf("  process peak resident set (ru_maxrss): %ld KiB\n", bench::MaxRssKiB());
}

// A size in GiB whose default BIOS geometry has 255 heads and 63 sectors, up to 1000.
bool ParseSize(const char* text, uint64_t& gibibytes) {
    // Text without digits, such as an empty argument, gives 0 and is refused, as is "4x", where
    // `end` stops at the x. The upper limit is checked before the multiplication, which keeps the
    // sector count far from overflow. `gibibytes` is overwritten even when the result is false.
    char* end = nullptr;
    gibibytes = std::strtoull(text, &end, 10);
    if (*end != '\0' || gibibytes == 0 || gibibytes > 1000) return false;
    const host::BiosGeometry g = host::DefaultBiosGeometry(gibibytes * bench::SECTORS_PER_GIB);
    return g.heads == bench::HEADS && g.sectors == bench::SECTORS_PER_TRACK;
}

}  // namespace

int main(int argc, char** argv) {
    host::SetContainerModulePath(QUORVAN_CONTAINER_MODULE);  // the benchmark lives away from the program
    std::vector<uint64_t> sizes;
    uint64_t containerSize = 4;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--containers" && i + 1 < argc) {
            containerSize = std::strtoull(argv[++i], nullptr, 10);
            if (containerSize == 0 || ParseSize(argv[i], containerSize)) continue;
            std::fprintf(stderr, "quorvan_bench: --containers %s: give a size in whole GiB, 4 to 1000\n", argv[i]);
            return 1;
        }
        uint64_t gibibytes = 0;
        if (!ParseSize(argv[i], gibibytes)) {
            std::fprintf(stderr, "quorvan_bench: %s: give image sizes in whole GiB, 4 to 1000\n", argv[i]);
            return 1;
        }
        sizes.push_back(gibibytes);
    }
    if (sizes.empty()) sizes = {100, 400};

    try {
        std::vector<SizeResult> results;
        for (uint64_t gibibytes : sizes) results.push_back(MeasureSize(gibibytes));
        PrintSummary(results);
        if (containerSize != 0) bench::MeasureContainers(bench::BenchImage(containerSize), containerSize);
    } catch (const std::exception& e) {  // caught so that the images are removed
        std::fprintf(stderr, "quorvan_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
