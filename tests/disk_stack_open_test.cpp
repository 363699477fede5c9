// Why storage refuses a file as a disk, as the values it returns: the kind, the file, the
// errno and the numbers; the words are host/cli's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <string>

#include "error_print.h"
#include "host/storage/disk_stack.h"
#include "program_run.h"

namespace {

using host::ContainerFormat;
using host::StorageFailure;

// The head overwrites bytes in place, so the length stays `count` as long as `at` plus the head
// fits inside it; a head running past the end would make the string longer. Bytes(4096, four
// bytes, 64) fills 64 to 67 and leaves the rest zero.
std::string Bytes(size_t count, const std::string& head = "", size_t at = 0) {
    std::string bytes(count, '\0');
    bytes.replace(at, head.size(), head);
    return bytes;
}

TEST(DiskStackOpen, EachRefusalIsItsKindWithItsFileAndNumbers) {
    program_run::Folder folder;
    const std::string fifo = folder / "fifo", dir = folder / "dir";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // The stream is a temporary, so the file is flushed and closed at the end of that statement,
    // before the path is handed out.
    const auto file = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    };
    // 300 bytes are less than one sector of 512, while disk.img holds exactly 8 sectors, numbered
    // 0 to 7.
    const std::string crumb = file("crumb.img", Bytes(300)), disk = file("disk.img", Bytes(8 * 512));
    // Only the signature at byte 64 marks this as a VDI; the header around it is zero, so the
    // format can be told but the container cannot be read.
    const std::string vdi = file("disk.vdi", Bytes(4096, "\x7F\x10\xDA\xBE", 64));
    const std::string alone = file("alone.001", Bytes(512));
    struct Case {
        const char* name;
        std::string path;
        uint64_t offset;
        std::optional<ContainerFormat> format;
        StorageFailure failure;
        int errnum;
        uint64_t number, limit;
        // True when the format was found from the file itself, false when the caller gave it or
        // none was found; the two vdi cases differ only in this.
        bool detected;
    };
    // Where a refusal has numbers, `number` is the value found and `limit` the bound it broke:
    // offset 8 on a disk of 8 sectors gives 8 and 8, as the last valid offset is 7.
    const Case cases[] = {
        {"missing", folder / "none.img", 0, {}, StorageFailure::System, ENOENT, 0, 0, false},
        {"through a file", crumb + "/x", 0, {}, StorageFailure::System, ENOTDIR, 0, 0, false},
        {"fifo", fifo, 0, {}, StorageFailure::NotADisk, 0, 0, 0, false},
        {"folder", dir, 0, {}, StorageFailure::NotADisk, 0, 0, 0, false},
        {"crumb", crumb, 0, {}, StorageFailure::NoWholeSector, 0, 300, 0, false},
        {"offset at the end", disk, 8, {}, StorageFailure::OffsetBeyondEnd, 0, 8, 8, false},
        {"vdi detected", vdi, 0, {}, StorageFailure::ContainerUnread, 0, 0, 0, true},
        {"vdi given", vdi, 0, ContainerFormat::Vdi, StorageFailure::ContainerUnread, 0, 0, 0, false},
        {"split of one segment", alone, 0, ContainerFormat::SplitRaw, StorageFailure::SplitNotFirst, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        // A new stack and error for each case keep one refusal's values from passing as the next
        // one's.
        host::DiskStack stack;
        host::StorageError error;
        EXPECT_FALSE(stack.Open(c.path, c.offset, c.format, error)) << c.name;
        EXPECT_EQ(error.failure, c.failure) << c.name << ": " << error;
        EXPECT_EQ(error.path, c.path) << c.name;
        EXPECT_EQ(error.errnum, c.errnum) << c.name;
        EXPECT_EQ(error.number, c.number) << c.name;
        EXPECT_EQ(error.limit, c.limit) << c.name;
        EXPECT_EQ(error.detected, c.detected) << c.name;
    }
    host::DiskStack stack;
    host::StorageError error;
    ASSERT_FALSE(stack.Open(fifo, 0, error));
    EXPECT_TRUE(S_ISFIFO(error.mode)) << "the mode tells what the file is";
    ASSERT_FALSE(stack.Open(vdi, 0, error));
    EXPECT_EQ(error.format, ContainerFormat::Vdi);
}

TEST(DiskStackOpen, ASplitSetsUnreadableSegmentIsNamed) {
    // Root passes the permission check, so the open that must fail below would succeed.
    if (geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 0";
    program_run::Folder folder;
    const std::string first = folder / "set.001", second = folder / "set.002";
    std::ofstream(first) << Bytes(512);
    std::ofstream(second) << Bytes(512);
    // The segment stays visible in its folder but cannot be opened, which separates EACCES from a
    // segment that does not exist.
    ASSERT_EQ(chmod(second.c_str(), 0), 0);
    host::DiskStack stack;
    host::StorageError error;
    ASSERT_FALSE(stack.Open(first, 0, error));
    EXPECT_EQ(error.failure, StorageFailure::SegmentUnopened) << error;
    EXPECT_EQ(error.path, first);
    EXPECT_EQ(error.other, second);
    EXPECT_EQ(error.errnum, EACCES);
    EXPECT_EQ(error.format, ContainerFormat::SplitRaw);
}

TEST(DiskStackOpen, ALibrarysRefusalCarriesItsOwnMessage) {
    program_run::Folder folder;
    host::DiskStack stack;
    host::StorageError error;
    const std::string qcow = folder / "bad.qcow2";
    // The magic is enough for detection, but the version field after it is zero, which no qcow
    // file has.
    std::ofstream(qcow, std::ios::binary) << Bytes(4096, "QFI\xFB");
    ASSERT_FALSE(stack.Open(qcow, 0, error));
    EXPECT_EQ(error.failure, StorageFailure::ContainerRefused) << error;
    EXPECT_EQ(error.format, ContainerFormat::Qcow);
    EXPECT_TRUE(error.detected);
    EXPECT_NE(error.detail, "") << "the library's own message";
}

}  // namespace
