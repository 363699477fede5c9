// quorvan_read_floor: the floor a scan is measured against, as a program of its own so
// that it starts as quorvan does: the reads listed in TRACE (pairs of 64-bit byte offset
// and length, as the benchmark wrote them) done on IMAGE by a bare loop of pread, and
// nothing else. Usage: quorvan_read_floor TRACE IMAGE
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorvan_read_floor TRACE IMAGE\n");
        return 2;
    }
    FILE* trace = std::fopen(argv[1], "rb");
    const int fd = open(argv[2], O_RDONLY | O_CLOEXEC);
    if (trace == nullptr || fd < 0) {
        std::fprintf(stderr, "quorvan_read_floor: cannot open %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    std::vector<uint64_t> reads;
    uint64_t pair[2];
    while (std::fread(pair, sizeof pair, 1, trace) == 1) reads.insert(reads.end(), pair, pair + 2);
    std::fclose(trace);
    // On a page boundary: the kernel copies fastest into an aligned buffer.
    alignas(4096) static uint8_t buffer[1 << 20];
    for (size_t i = 0; i + 1 < reads.size(); i += 2) {
        const uint64_t length = reads[i + 1] < sizeof buffer ? reads[i + 1] : sizeof buffer;
        if (pread(fd, buffer, length, static_cast<off_t>(reads[i])) != static_cast<ssize_t>(length)) {
            std::fprintf(stderr, "quorvan_read_floor: a read failed\n");
            return 1;
        }
    }
    close(fd);
    return 0;
}
