// Storage's and the recovery's failure values, each worded as the line the program says.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/cli/notices/storage_words.h"
#include "host/cli/recover/output_words.h"

namespace {

using host::ContainerFormat;
using host::ModuleError;
using host::ModuleFailure;
using host::StorageError;
using host::StorageFailure;

// The qualified call reaches the program's own function and not this wrapper of the same name. A
// row that gives no path is about d.img, so that name turns up in its expected line.
StorageError Failed(StorageFailure failure, const char* path = "d.img") { return host::Failed(failure, path); }

// Takes the error by value, so the setter changes a private copy and a whole row fits in one
// expression. The setter is a plain function pointer, which a lambda converts to only if it
// captures nothing. An error that needs a value from its surroundings has to be built as a named
// variable first, as the container test does.
StorageError With(StorageError e, void (*set)(StorageError&)) {
    set(e);
    return e;
}

// One module error for all the tests below, with only the failure chosen by the caller. The
// wording picks the fields it needs: Missing names both candidates in their order, while
// Unloadable and OtherVersion name the file. The detail stays empty here, and a test that wants a
// loader's message adds it.
ModuleError Module(ModuleFailure failure) {
    ModuleError m;
    m.failure = failure;
    m.name = "quorvan-tsk.so";
    m.file = "/opt/q/lib/quorvan-tsk.so";
    m.candidates = {"/opt/q/lib/quorvan-tsk.so", "/opt/q/bin/quorvan-tsk.so"};
    return m;
}

// Shared by the disk test and the container test. The name only labels a failed row, and the line
// is compared whole, so a changed comma or space fails the row.
struct StorageCase {
    const char* name;
    StorageError error;
    std::string line;
};

// A failure draws on further fields of the error: errnum for the system's words, mode for the kind
// of file, number and limit for sizes. Sizes are grouped in thousands but an offset is repeated
// plainly: number 4096 with limit 2048 gives "--offset 4096" and "2,048 sectors", and limit 1
// gives "1 sector". The system's words are expected in English, as the C locale has them, in which
// a C++ program starts.
TEST(StorageWords, EachFailureOfADiskIsItsLine) {
    const std::vector<StorageCase> cases = {
        {"none", StorageError{}, ""},
        {"system", With(Failed(StorageFailure::System), [](StorageError& e) { e.errnum = ENOENT; }),
         "d.img: No such file or directory"},
        {"fifo", With(Failed(StorageFailure::NotADisk), [](StorageError& e) { e.mode = S_IFIFO | 0644; }),
         "d.img: a FIFO, not an image file or block device"},
        {"folder", With(Failed(StorageFailure::NotADisk), [](StorageError& e) { e.mode = S_IFDIR | 0755; }),
         "d.img: a directory, not an image file or block device"},
        {"4k sectors", With(Failed(StorageFailure::OtherSectorSize), [](StorageError& e) { e.number = 4096; }),
         "d.img: its logical sector size is 4,096 bytes; quorvan reads only disks of 512-byte sectors"},
        {"replaced", Failed(StorageFailure::Replaced), "d.img: replaced by another file since it was examined"},
        {"read-only device", Failed(StorageFailure::ReadOnlyDevice, "/dev/sdz"), "/dev/sdz: a read-only block device"},
        {"in use", Failed(StorageFailure::InUse), "d.img: in use by another program"},
        {"in use through", With(Failed(StorageFailure::InUse, "/dev/sdz1"), [](StorageError& e) { e.other = "/dev/sdz"; }),
         "/dev/sdz1: in use by another program (through /dev/sdz)"},
        {"split not first", Failed(StorageFailure::SplitNotFirst, "d.002"),
         "d.002: --format split names the first segment of a split raw set (NAME.001)"},
        {"no whole sector", With(Failed(StorageFailure::NoWholeSector), [](StorageError& e) { e.number = 511; }),
         "d.img: 511 bytes, not one whole 512-byte sector"},
        {"offset beyond", With(Failed(StorageFailure::OffsetBeyondEnd), [](StorageError& e) { e.number = 4096, e.limit = 2048; }),
         "d.img: --offset 4096 lies at or beyond its end (2,048 sectors)"},
        {"offset beyond one", With(Failed(StorageFailure::OffsetBeyondEnd), [](StorageError& e) { e.number = 1, e.limit = 1; }),
         "d.img: --offset 1 lies at or beyond its end (1 sector)"},
        {"container read only", With(Failed(StorageFailure::ContainerReadOnly, "d.qcow2"), [](StorageError& e) { e.format = ContainerFormat::Qcow; }),
         "d.qcow2: a QCOW image is read only"},
        {"journal", With(Failed(StorageFailure::JournalUncreated), [](StorageError& e) { e.other = "/x/j.qvu", e.errnum = EEXIST; }),
         "cannot create the undo journal /x/j.qvu: File exists"},
    };
    // An expectation and not an assertion, so one wrong row does not hide those after it.
    for (const StorageCase& c : cases) EXPECT_EQ(host::StorageErrorText(c.error), c.line) << c.name;
}

TEST(StorageWords, EachFailureOfAContainerSaysHowToConvertIt) {
    // The last argument tells a format recognised from the image's contents from one the user
    // named. A recognised one gets the closing words about --format raw, since a raw disk may
    // merely begin like that format; a named one does not.
    const auto container = [](StorageFailure failure, ContainerFormat format, const std::string& path, bool detected) {
        StorageError e = Failed(failure, path);
        e.format = format;
        e.detected = detected;
        return e;
    };
    // The library's own message in detail is what ends up between the brackets.
    StorageError refused = container(StorageFailure::ContainerRefused, ContainerFormat::Ewf, "d.E01", true);
    refused.detail = "libewf: bad segment table";
    // A module failure nested in a storage failure: the module's own sentence appears inside the
    // brackets after "the container libraries:".
    StorageError module = container(StorageFailure::ContainerModule, ContainerFormat::Vmdk, "d.vmdk", false);
    module.module = Module(ModuleFailure::OtherVersion);
    // Replaces the full path that the helper set, so the expected line carries the bare file name.
    module.module.file = "quorvan-containers.so";
    StorageError segment = container(StorageFailure::SegmentUnopened, ContainerFormat::SplitRaw, "d.001", true);
    segment.other = "d.002", segment.errnum = EACCES;
    // No errnum is set, because the reason is the fixed words "not a file" and not a system error.
    StorageError notFile = container(StorageFailure::SegmentNotAFile, ContainerFormat::SplitRaw, "d.001", false);
    notFile.other = "d.003";
    const std::vector<StorageCase> cases = {
        {"unread, detected", container(StorageFailure::ContainerUnread, ContainerFormat::Vdi, "d.vdi", true),
         "d.vdi: a VDI image, a format that quorvan does not read; convert it to a raw image: qemu-img convert -O raw "
         "d.vdi IMAGE (a raw disk that only begins like one: --format raw)"},
        {"unread, given", container(StorageFailure::ContainerUnread, ContainerFormat::Qed, "d.qed", false),
         "d.qed: a QED image, a format that quorvan does not read; convert it to a raw image: qemu-img convert -O raw "
         "d.qed IMAGE"},
        {"library refused", refused,
         "d.E01: an EWF image that cannot be opened (libewf: bad segment table); convert it to a raw image: ewfexport "
         "-f raw -t IMAGE d.E01 (ewf-tools) (a raw disk that only begins like one: --format raw)"},
        {"module", module,
         "d.vmdk: a VMDK image that cannot be opened (the container libraries: quorvan-containers.so is not a "
         "module of this version of quorvan); convert it to a raw image: qemu-img convert -O raw d.vmdk IMAGE"},
        {"segment unopened (split: never 'begins like one')", segment,
         "d.001: a split raw image that cannot be opened (d.002: Permission denied); convert it to a raw image: cat "
         "d.0?? > IMAGE"},
        {"segment not a file", notFile,
         "d.001: a split raw image that cannot be opened (d.003: not a file); convert it to a raw image: cat d.0?? > IMAGE"},
    };
    for (const StorageCase& c : cases) EXPECT_EQ(host::StorageErrorText(c.error), c.line) << c.name;
}

TEST(StorageWords, EachFailureOfAModuleIsItsLine) {
    ModuleError quiet = Module(ModuleFailure::Unloadable);
    // Copied before the detail is set, so quiet keeps none and its row expects "no reason given"
    // where this one expects the loader's message.
    ModuleError told = quiet;
    told.detail = "undefined symbol: tsk_fs_open_img";
    const struct {
        ModuleError error;
        std::string line;
    } cases[] = {
        {ModuleError{}, ""},
        {Module(ModuleFailure::NoProgramPath), "the program's own path cannot be read"},
        {Module(ModuleFailure::Missing),
         "quorvan-tsk.so is missing: it is looked for as /opt/q/lib/quorvan-tsk.so and /opt/q/bin/quorvan-tsk.so"},
        {told, "/opt/q/lib/quorvan-tsk.so cannot be loaded: undefined symbol: tsk_fs_open_img"},
        {quiet, "/opt/q/lib/quorvan-tsk.so cannot be loaded: no reason given"},
        {Module(ModuleFailure::OtherVersion), "/opt/q/lib/quorvan-tsk.so is not a module of this version of quorvan"},
    };
    for (const auto& c : cases) EXPECT_EQ(host::ModuleErrorText(c.error), c.line) << c.line;
}

TEST(RecoveryWords, EachFailureOfTheOutputIsItsLine) {
    using host::OutputFailure;
    const struct {
        OutputFailure failure;
        int errnum;
        const char* path;
        const char* line;
    } cases[] = {
        {OutputFailure::None, 0, "", ""},
        {OutputFailure::System, ENOSPC, "", "No space left on device"},
        {OutputFailure::NamesTaken, 0, "", "too many entries of that name"},
        {OutputFailure::TopUnmade, EACCES, "/ro/out", "cannot make /ro/out: Permission denied"},
        {OutputFailure::TopUnopened, ELOOP, "out", "out is not a folder that can be opened: Too many levels of symbolic links"},
        {OutputFailure::TopNotEmpty, 0, "out", "out is not empty: --recover takes a new or empty folder"},
        {OutputFailure::BeyondDiskEnd, 0, "", "its clusters lie beyond the disk's end"},
        {OutputFailure::NothingWritten, 0, "", "nothing could be written"},
    };
    // The braces fill the argument by position: failure, errnum, path. The rows use errnum for the
    // system's words and the path only for failures of the top folder, so ENOSPC with an empty
    // path gives the system's words alone.
    for (const auto& c : cases) EXPECT_EQ(host::OutputErrorText({c.failure, c.errnum, c.path}), c.line) << c.line;
}

TEST(RecoveryWords, EachReasonAFileSystemIsNotReadIsItsLine) {
    using host::UnreadFailure;
    const struct {
        UnreadFailure failure;
        uint64_t clusters;
        const char* detail;
        const char* line;
    } cases[] = {
        {UnreadFailure::None, 0, "", ""},
        {UnreadFailure::NotPinnedDown, 0, "", "its geometry is not pinned down"},
        {UnreadFailure::FewClusters, 65525, "", "a FAT32 of fewer than 65,525 clusters, which The Sleuth Kit does not read"},
        {UnreadFailure::NoReader, 0, "", "the program's own path cannot be read"},
        {UnreadFailure::ReaderRefused, 0, "Invalid magic value (not a FATFS file system)",
         "Invalid magic value (not a FATFS file system)"},
        {UnreadFailure::RootUnreadable, 0, "Error reading image file", "its root folder cannot be read: Error reading image file"},
    };
    for (const auto& c : cases) {
        host::FileSystemUnread unread;
        unread.failure = c.failure;
        unread.clusters = c.clusters;
        unread.detail = c.detail;
        // Set for every row, though only the NoReader row expects the module's sentence. The other
        // rows thereby check that a module error left in the value does not leak into their lines.
        unread.module = Module(ModuleFailure::NoProgramPath);
        EXPECT_EQ(host::UnreadText(unread), c.line) << c.line;
    }
}

// The mode here is the bare type bits. The FIFO and directory rows of the disk test add permission
// bits such as 0644, so the kind has to be found with those masked off.
TEST(StorageWords, FileKindsAndConversions) {
    EXPECT_STREQ(host::FileKind(S_IFREG), "a file");
    EXPECT_STREQ(host::FileKind(S_IFBLK), "a block device");
    EXPECT_STREQ(host::FileKind(S_IFCHR), "a character device");
    EXPECT_STREQ(host::FileKind(S_IFSOCK), "a socket");
    // The hint alone is the command without the words around it; the container lines above embed
    // such a command after "convert it to a raw image:".
    EXPECT_EQ(host::ConversionHint(ContainerFormat::Vhdx, "d.vhdx"), "qemu-img convert -O raw d.vhdx IMAGE");
}

}  // namespace
