// quorvan_rebuild_bench: the quorvan program's --rebuild, run as a child process, on a
// FAT32 disk made by sfdisk and mkfs.fat whose table and boot sector were wiped and whose
// second FAT copy was overwritten with fdisk's filler: the time of the scan and plan
// alone (--dry-run), of the whole rebuild with its undo journal (saved and synced, then
// written and synced, in batches of 1 MiB), the sectors written per second, the peak
// resident set, and beside the writing the time dd conv=fsync takes to write as many
// sectors from the first one written (the yardstick: within twice its time). Prints
// figures; asserts nothing.
// Usage: quorvan_rebuild_bench QUORVAN [GIB [ROUNDS]] (default 2 and 7; medians printed).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_run.h"

namespace {

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// The disk: one FAT32 partition from sector 2048 to the end; returns its FAT size.
uint32_t MakeDamagedDisk(const std::string& path, uint64_t gib) {
    const uint64_t sectors = gib << 21;
    const std::string partitionKib = std::to_string((sectors - 2048) / 2);
    if (!Shell("rm -f '" + path + "' && truncate -s " + std::to_string(gib) + "G '" + path + "'") ||
        !Shell("echo 'start=2048, type=c' | sfdisk -q '" + path + "'") ||
        !Shell("mkfs.fat -F 32 --offset=2048 '" + path + "' " + partitionKib + " >/dev/null 2>&1"))
        return 0;
    std::fstream disk(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char boot[512];
    disk.seekg(2048 * 512);
    disk.read(reinterpret_cast<char*>(boot), sizeof boot);
    const uint32_t reserved = boot[14] | boot[15] << 8;
    const uint32_t fatSize = boot[36] | boot[37] << 8 | boot[38] << 16 | static_cast<uint32_t>(boot[39]) << 24;
    const std::string zero(512, '\0'), filler(512, '\xF6');
    for (const uint64_t lba : {uint64_t{0}, uint64_t{2048}}) {
        disk.seekp(static_cast<std::streamoff>(lba * 512));
        disk.write(zero.data(), 512);
    }
    // Copy 2 but its first sector, by which the scan finds it.
    disk.seekp(static_cast<std::streamoff>((2048 + reserved + fatSize + 1) * 512));
    for (uint32_t i = 1; i < fatSize; ++i) disk.write(filler.data(), 512);
    return disk ? fatSize : 0;
}

// The sectors the rebuild wrote, and the lowest of them.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

size_t SectorsWritten(const std::string& jsonPath, uint64_t& first) {
    std::ifstream in(jsonPath);
    const nlohmann::json report = nlohmann::json::parse(in, nullptr, false);
    if (report.is_discarded()) return 0;
    size_t written = 0;
    first = UINT64_MAX;
    for (const auto& w : report["quorvan"]["rebuild"]["writes"])
        if (w["written"].get<bool>()) ++written, first = std::min(first, w["lba"].get<uint64_t>());
    return written;
}

void Print(const char* what, const bench::ChildFigures& f) {
    std::printf("  %-36s %9.1f ms wall %9.1f ms user %9.1f ms sys %8ld KiB peak RSS  (exit %d)\n", what, f.wallMs,
                f.userMs, f.systemMs, f.peakRssKiB, f.exitCode);
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t gib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
    if (argc < 2 || argc > 4 || gib == 0 || gib > 2000 || rounds < 1 || rounds > 100) {
        std::fprintf(stderr, "usage: quorvan_rebuild_bench QUORVAN [GIB [ROUNDS]]\n");
        return 1;
    }
    const std::string program = argv[1];
    const std::string disk = "/tmp/quorvan-rebuild-bench.img", journal = disk + ".qvu", json = disk + ".json";
    const uint32_t fatSize = MakeDamagedDisk(disk, gib);
    if (fatSize == 0) {
        std::fprintf(stderr, "quorvan_rebuild_bench: cannot make the disk (sfdisk and mkfs.fat needed)\n");
        return 1;
    }
    std::printf("== --rebuild of a %llu GiB FAT32 disk, %u sectors a FAT copy, copy 2 damaged\n",
                static_cast<unsigned long long>(gib), fatSize);
    std::fflush(stdout);  // before the children's lines on standard error
    // Each round: the plan alone, the rebuild, then (untimed) its --restore, which gives
    // the next round the same damage; dd writes as many sectors into a scratch file of
    // the disk's size on the same file system.
    const std::string scratch = disk + ".dd";
    std::vector<double> planMs, rebuildMs, writingMs, ddMs;
    bench::ChildFigures plan, rebuild, dd;
    size_t written = 0;
    for (int round = 0; round < rounds; ++round) {
        // With the same JSON report as the rebuild, so that the difference is the writing.
        plan = bench::RunChild(
            {program, "--deep", "--no-progress", "--rebuild", "--dry-run", "--json", json, "--disk", disk, "1"},
            "/dev/null");
        std::remove(journal.c_str());
        rebuild = bench::RunChild(
            {program, "--deep", "--no-progress", "--rebuild", "--undo", journal, "--json", json, "--disk", disk, "1"},
            "/dev/null");
        uint64_t first = 0;
        written = SectorsWritten(json, first);
        (void)bench::RunChild({program, "--restore", journal, "--disk", disk}, "/dev/null");
        if (written == 0 || !Shell("rm -f '" + scratch + "' && truncate -s " + std::to_string(gib) + "G '" + scratch + "'"))
            break;
        dd = bench::RunChild({"/bin/dd", "if=/dev/zero", "of=" + scratch, "bs=512", "seek=" + std::to_string(first),
                              "count=" + std::to_string(written), "conv=fsync,notrunc", "status=none"},
                             "/dev/null");
        planMs.push_back(plan.wallMs);
        rebuildMs.push_back(rebuild.wallMs);
        writingMs.push_back(rebuild.wallMs - plan.wallMs);
        ddMs.push_back(dd.wallMs);
    }
    if (writingMs.empty()) {
        std::fprintf(stderr, "quorvan_rebuild_bench: the rebuild wrote nothing\n");
        return 1;
    }
    Print("scan and plan (--dry-run), last round", plan);
    Print("scan, plan and rebuild, last round", rebuild);
    Print("dd conv=fsync, last round", dd);
    const double writing = Median(writingMs), ddWriting = Median(ddMs);
    std::printf("  medians of %zu rounds: plan %.1f ms, rebuild %.1f ms\n", writingMs.size(), Median(planMs),
                Median(rebuildMs));
    std::printf("  %zu sectors written through the journal in about %.1f ms (rebuild - plan): %.0f sectors/s\n",
                written, writing, writing > 0 ? static_cast<double>(written) * 1000.0 / writing : 0.0);
    std::printf("  the same number of sectors with dd conv=fsync: %.1f ms; the rebuild's writing takes %.2fx "
                "(goal: within 2x)\n",
                ddWriting, ddWriting > 0 ? writing / ddWriting : 0.0);
    std::remove(scratch.c_str());
    for (const std::string& path : {disk, journal, json}) std::remove(path.c_str());
    return 0;
}
