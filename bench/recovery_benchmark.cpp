// quorvan_recovery_bench QUORVAN [MIB]: the files of one FAT32 file system copied out by
// `quorvan --recover` next to `tsk_recover -a` on the same disk, its boot sector intact,
// and by quorvan again once the boot sector is wiped; throughput of each, warm caches.
// quorvan runs as a user would, after a deep scan of the whole disk (its time included).
// Then a folder of N entries of one name (1,024, 4,096, 20,000), each made a name of its
// own: the time should grow with N, not with N squared.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_run.h"

namespace {

constexpr int ROUNDS = 3;  // the fastest of these after a first run that warms the caches

void Shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A disk of `mib` MiB without a partition table: FAT32 at sector 0, 4 KiB clusters, half
// its space in files of 8 MiB, a tenth in files of 16 KiB in a folder.
std::string MakeDisk(const std::string& folder, uint64_t mib) {
    const std::string image = folder + "/disk.img";
    const uint64_t large = mib / 2 / 8, small = mib * 1024 / 10 / 16;
    Shell("truncate -s " + std::to_string(mib) + "M '" + image + "' && mkfs.fat -F 32 -a -R 32 -s 8 '" + image +
          "' >/dev/null && cd '" + folder + "' && mkdir -p files/small && for i in $(seq 1 " + std::to_string(large) +
          "); do head -c 8M /dev/urandom > files/large$i.bin; done && for i in $(seq 1 " + std::to_string(small) +
          "); do head -c 16K /dev/urandom > files/small/s$i.bin; done && MTOOLS_SKIP_CHECK=1 mcopy -s -i '" + image +
          "' files/* :: && rm -rf files");
    return image;
}

std::string ProgramPath(const std::string& name) {
    FILE* pipe = popen(("command -v " + name).c_str(), "r");
    char path[4096] = "";
    if (pipe == nullptr || std::fgets(path, sizeof path, pipe) == nullptr) path[0] = '\0';
    if (pipe != nullptr) pclose(pipe);
    std::string text = path;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.empty()) throw std::runtime_error(name + " not found (Debian package sleuthkit)");
    return text;
}

struct Result {
    double bestMs = 0;
    bool ok = false;
};

// The fastest of ROUNDS runs of `argv`, each into a fresh `out` folder.
Result Time(const std::vector<std::string>& argv, const std::string& out, const std::string& log) {
    Result r;
    for (int round = -1; round < ROUNDS; ++round) {
        Shell("rm -rf '" + out + "'");
        const bench::ChildFigures f = bench::RunChild(argv, log);
        r.ok = f.exitCode == 0;
        if (round >= 0 && (round == 0 || f.wallMs < r.bestMs)) r.bestMs = f.wallMs;
    }
    return r;
}

uint64_t FolderBytes(const std::string& folder) {
    FILE* pipe = popen(("find '" + folder + "' -type f -printf '%s\\n' | awk '{s+=$1} END {print s+0}'").c_str(), "r");
    unsigned long long bytes = 0;
    if (pipe != nullptr && std::fscanf(pipe, "%llu", &bytes) != 1) bytes = 0;
    if (pipe != nullptr) pclose(pipe);
    return bytes;
}

void Print(const char* name, const Result& r, uint64_t bytes) {
    std::printf("  %-44s %8.0f ms  %7.1f MB/s%s\n", name, r.bestMs, static_cast<double>(bytes) / 1e6 / (r.bestMs / 1e3),
                r.ok ? "" : "  (it failed)");
}

void Put(int fd, uint64_t offset, const std::string& bytes) {
    if (pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write the image");
}

std::string Le(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

std::string Entry(const std::string& name, uint8_t attributes, uint32_t cluster) {
    return name + static_cast<char>(attributes) + std::string(14, '\0') + Le(cluster, 2) + Le(0, 4);
}

// A FAT16 of 16 MiB (2 KiB clusters) whose folder SUB holds `count` empty files SAME.TXT.
std::string MakeSameNames(const std::string& folder, uint32_t count) {
    const std::string image = folder + "/same.img";
    Shell("rm -f '" + image + "' && mkfs.fat -C -F 16 -s 4 -r 512 '" + image + "' 16384 >/dev/null");
    const int fd = open(image.c_str(), O_RDWR);
    if (fd < 0) throw std::runtime_error("cannot open " + image);
    uint8_t boot[512];
    if (pread(fd, boot, sizeof boot, 0) != 512) throw std::runtime_error("cannot read " + image);
    const uint64_t fat = boot[14] | boot[15] << 8, fatSectors = boot[22] | boot[23] << 8;
    const uint64_t root = fat + 2 * fatSectors, data = root + 32;
    const uint32_t first = 20, clusters = (count + 2) * 32 / 2048 + 1;
    for (uint32_t c = first; c < first + clusters; ++c)
        for (uint64_t copy = 0; copy < 2; ++copy)
            Put(fd, (fat + copy * fatSectors) * 512 + c * 2, Le(c + 1 == first + clusters ? 0xFFFF : c + 1, 2));
    Put(fd, root * 512, Entry("SUB        ", 0x10, first));
    std::string entries = Entry(".          ", 0x10, first) + Entry("..         ", 0x10, 0);
    for (uint32_t i = 0; i < count; ++i) entries += Entry("SAME    TXT", 0x20, 0);
    Put(fd, (data + (first - 2) * 4) * 512, entries);
    close(fd);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: quorvan_recovery_bench QUORVAN [MIB]\n");
        return 1;
    }
    const uint64_t mib = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 512;
    char pattern[] = "/tmp/quorvan-recovery-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const std::string folder = pattern, log = folder + "/log";
    int status = 0;
    try {
        std::printf("== recovery of a %llu MiB FAT32 file system, warm caches, best of %d\n",
                    static_cast<unsigned long long>(mib), ROUNDS);
        const std::string image = MakeDisk(folder, mib);
        Shell("cat '" + image + "' > /dev/null");
        const Result tsk = Time({ProgramPath("tsk_recover"), "-a", image, folder + "/tsk"}, folder + "/tsk", log);
        const uint64_t bytes = FolderBytes(folder + "/tsk");
        // Its notices go to the log, through a shell that then becomes quorvan.
        const std::string quorvan = "exec '" + std::string(argv[1]) + "' --deep --no-progress --recover '" + folder +
                                    "/qv' --disk '" + image + "' 1 2>>'" + log + "'";
        const Result intact = Time({"/bin/sh", "-c", quorvan}, folder + "/qv", log);
        const bool same = std::system(("diff -rq '" + folder + "/tsk' '" + folder + "/qv/32' >/dev/null").c_str()) == 0;
        Shell("dd if=/dev/zero of='" + image + "' bs=512 count=1 seek=0 conv=notrunc status=none && dd if=/dev/zero of='" +
              image + "' bs=512 count=2 seek=6 conv=notrunc status=none");
        const Result wiped = Time({"/bin/sh", "-c", quorvan}, folder + "/qv", log);
        std::printf("  %s bytes in files\n", std::to_string(bytes).c_str());
        Print("tsk_recover -a, boot sector intact", tsk, bytes);
        Print("quorvan --recover, boot sector intact", intact, bytes);
        Print("quorvan --recover, boot sectors wiped", wiped, bytes);
        std::printf("  quorvan's files the same as tsk_recover's: %s (goal: at least as fast as tsk_recover)\n",
                    same ? "yes" : "NO");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvan_recovery_bench: %s\n", e.what());
        status = 1;
    }
    try {
        std::printf("== one folder of N entries of one name, each under a name of its own\n");
        for (const uint32_t count : {1024u, 4096u, 20000u}) {
            const std::string names = MakeSameNames(folder, count);
            const Result r = Time({"/bin/sh", "-c", "exec '" + std::string(argv[1]) + "' --deep --no-progress --recover '" +
                                                       folder + "/same' --disk '" + names + "' 1 2>>'" + log + "'"},
                                  folder + "/same", log);
            std::printf("  %6u entries %8.0f ms%s\n", count, r.bestMs, r.ok ? "" : "  (it failed)");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvan_recovery_bench: %s\n", e.what());
        status = 1;
    }
    if (std::system(("rm -rf '" + folder + "'").c_str()) != 0) status = 1;
    return status;
}
