// quorvan_inference_bench: what --file-systems costs where a boot sector is gone: the
// inference (folders found by their "." over the data area in one pass, chains against
// sizes, the merge and the folder check) of a 32 GiB sparse FAT32 and a 2 GiB FAT16, each
// holding a tree of folders and files and one large file, timed warm in process next to a
// bare sequential read (pread, 1 MiB) of the same file system. Prints figures; asserts nothing.
// Usage: quorvan_inference_bench [--rounds N] [--dir FOLDER]   (default 5 rounds, $TMPDIR)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/cli/notices/finding_line.h"
#include "host/filesystem/find/inference.h"
#include "host/storage/disk_stack.h"

namespace {

struct Disk {
    const char* what;
    int fatBits;
    int clusterSectors;
    uint64_t mib;
};

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

uint32_t Field(const std::vector<uint8_t>& s, size_t at, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = bytes; i-- > 0;) v = v << 8 | s[at + i];
    return v;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

template <typename F>
double TimedMs(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A tree of 120 folders three deep with 1,200 small files, then one file of 512 MiB.
bool Fill(const std::string& image, const std::string& dir) {
    const std::string at = "-i '" + image + "'";
    std::string script = "export MTOOLS_SKIP_CHECK=1; set -e; d='" + dir + "'; rm -rf \"$d\"; mkdir -p \"$d/t\"; cd \"$d/t\"; " +
                         "for a in 1 2 3 4; do for b in 1 2 3 4 5 6; do for c in 1 2 3 4 5; do mkdir -p A$a/B$b/C$c; " +
                         "for f in 1 2; do head -c $((a * 3000 + f * 700)) /dev/urandom > A$a/B$b/C$c/F$f.BIN; done; done; done; done; " +
                         "mcopy -s " + at + " A1 A2 A3 A4 :: && head -c 536870912 /dev/urandom > BIG.BIN && mcopy " + at +
                         " BIG.BIN :: && cd / && rm -rf \"$d\"";
    const std::string file = dir + ".sh";
    FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) return false;
    std::fputs(script.c_str(), out);
    std::fclose(out);
    const bool made = Run("bash '" + file + "'");
    std::remove(file.c_str());
    return made;
}

void Measure(const Disk& d, const std::string& dir, int rounds) {
    const std::string image = dir + "/inference-bench.img";
    const uint64_t sectors = d.mib << 11;
    if (!Run("rm -f '" + image + "' && truncate -s " + std::to_string(d.mib) + "M '" + image + "' && mkfs.fat -F " +
             std::to_string(d.fatBits) + " -s " + std::to_string(d.clusterSectors) + " '" + image + "' >/dev/null") ||
        !Fill(image, dir + "/inference-tree")) {
        std::printf("%s: could not be made (mkfs.fat and mtools are needed)\n", d.what);
        return;
    }
    std::vector<uint8_t> boot(512);
    const int fd = open(image.c_str(), O_RDWR);
    if (fd < 0 || pread(fd, boot.data(), 512, 0) != 512) return;
    const uint32_t reserved = Field(boot, 14, 2), fat16 = Field(boot, 22, 2);
    const uint32_t fatSectors = fat16 != 0 ? fat16 : Field(boot, 36, 4);
    const std::vector<uint8_t> zero(512, 0);
    for (uint64_t lba : {0, 1, 6, 7})
        if (d.fatBits == 32 || lba == 0) (void)!pwrite(fd, zero.data(), 512, static_cast<off_t>(lba * 512));
    const int32_t fat1 = static_cast<int32_t>(reserved), size = static_cast<int32_t>(fatSectors);
    const std::vector<platform::FatRowNote> rows = {{fat1, fat1 + size, size, size, 0, 0, true, true, {}}};

    host::DiskStack disk;
    host::StorageError error;
    if (!disk.Open(image, 0, error)) return;
    std::vector<host::FileSystemFinding> found = host::FindFileSystems(disk, rows);  // warms the cache
    std::vector<double> inference, floor;
    std::vector<uint8_t> buffer(1 << 20);
    for (int r = 0; r < rounds; ++r) {
        inference.push_back(TimedMs([&] { found = host::FindFileSystems(disk, rows); }));
        floor.push_back(TimedMs([&] {
            for (uint64_t at = 0; at < sectors * 512; at += buffer.size())
                if (pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at)) <= 0) break;
        }));
    }
    close(fd);
    const double i = Median(inference), f = Median(floor);
    std::printf("%s: --file-systems' inference %.1f ms (median of %d, warm), a bare sequential read of its %llu MiB "
                "%.1f ms: %.3f of it\n  %s\n",
                d.what, i, rounds, static_cast<unsigned long long>(d.mib), f, f > 0 ? i / f : 0.0,
                found.empty() ? "no finding" : host::FindingLine(found[0]).c_str());
    Run("rm -f '" + image + "'");
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr ? tmp : "/tmp";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--dir") dir = argv[i + 1];
    }
    for (const Disk& d : {Disk{"FAT32, 32 GiB sparse, 8 sectors a cluster", 32, 8, 32768},
                         Disk{"FAT16, 2,040 MiB (the most at 64 sectors a cluster), 64 sectors a cluster", 16, 64, 2040}})
        Measure(d, dir, rounds);
    return 0;
}
