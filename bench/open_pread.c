/* quorvan_open_pread: the start-up yardstick, a C program that opens an image and preads
 * its first sector, and nothing else. Usage: quorvan_open_pread IMAGE */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char** argv) {
    static char sector[512];
    if (argc != 2) {
        fprintf(stderr, "usage: quorvan_open_pread IMAGE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0 || pread(fd, sector, sizeof sector, 0) != (ssize_t)sizeof sector) {
        fprintf(stderr, "quorvan_open_pread: cannot read %s\n", argv[1]);
        return 1;
    }
    close(fd);
    return 0;
}
