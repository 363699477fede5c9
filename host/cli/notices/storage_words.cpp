/*
 * Turns error records into sentences by switching on the kind of failure. StorageErrorText is the
 * entry for storage errors: container failures go to ContainerText, which adds a conversion
 * command, a journal that could not be created is told under its own path, and the rest become the
 * disk's path followed by DiskText. Which fields of a record are read depends on its failure, so
 * whoever fills one must set those its case uses. Nothing is kept between calls.
 */
#include "host/cli/notices/storage_words.h"

#include <sys/stat.h>

#include <cstring>

#include "host/bytes/number_text.h"

namespace host {

namespace {

// How the container's library or its segments failed, after "PATH: AN EWF IMAGE".
std::string ContainerWhat(const StorageError& e) {
    // Ends in an open parenthesis that each case using it has to close.
    const std::string opened = " that cannot be opened (";
    switch (e.failure) {
        case StorageFailure::ContainerRefused: return opened + e.detail + ")";
        case StorageFailure::ContainerModule: return opened + "the container libraries: " + ModuleErrorText(e.module) + ")";
        case StorageFailure::SegmentUnopened: return opened + e.other + ": " + std::strerror(e.errnum) + ")";
        case StorageFailure::SegmentNotAFile: return opened + e.other + ": not a file)";
        // ContainerUnread arrives here and gets the sentence without a cause.
        default: break;
    }
    return ", a format that quorvan does not read";
}

std::string ContainerText(const StorageError& e) {
    std::string text = e.path + ": " + ContainerInWords(e.format) + ContainerWhat(e) +
                       "; convert it to a raw image: " + ConversionHint(e.format, e.path);
    // The way out for a raw disk whose first bytes resemble a container; it is added only when
    // `detected` is set, and not for split raw.
    if (e.detected && e.format != ContainerFormat::SplitRaw) text += " (a raw disk that only begins like one: --format raw)";
    return text;
}

// What is said after "PATH: " of a refusal about the disk's own file.
std::string DiskText(const StorageError& e) {
    // `number` changes its unit with the failure: bytes for a sector size or a file too short, an
    // offset for --offset.
    switch (e.failure) {
        case StorageFailure::System: return std::strerror(e.errnum);
        case StorageFailure::NotADisk: return std::string(FileKind(e.mode)) + ", not an image file or block device";
        case StorageFailure::OtherSectorSize:
            return "its logical sector size is " + Grouped(e.number) + " bytes; quorvan reads only disks of 512-byte sectors";
        case StorageFailure::Replaced: return "replaced by another file since it was examined";
        case StorageFailure::ReadOnlyDevice: return "a read-only block device";
        case StorageFailure::InUse:
            // An empty `other` drops the parenthesis.
            return "in use by another program" + (e.other.empty() ? "" : " (through " + e.other + ")");
        case StorageFailure::SplitNotFirst: return "--format split names the first segment of a split raw set (NAME.001)";
        case StorageFailure::NoWholeSector: return Grouped(e.number) + " bytes, not one whole 512-byte sector";
        // `limit` is a count of sectors, so on a disk of 100 the last valid offset is 99 and 100
        // already lies at the end.
        case StorageFailure::OffsetBeyondEnd:
            return "--offset " + std::to_string(e.number) + " lies at or beyond its end (" +
                   Counted(e.limit, "sector", "sectors") + ")";
        case StorageFailure::ContainerReadOnly: return ContainerInWords(e.format) + " is read only";
        default: break;
    }
    // A failure without a case here or in StorageErrorText would show as the path and a bare
    // colon. The default labels can keep the compiler from warning about it, so a new failure
    // needs its words added by hand.
    return "";
}

}  // namespace

std::string StorageErrorText(const StorageError& e) {
    switch (e.failure) {
        case StorageFailure::None: return "";
        case StorageFailure::ContainerUnread:
        case StorageFailure::ContainerRefused:
        case StorageFailure::ContainerModule:
        case StorageFailure::SegmentUnopened:
        case StorageFailure::SegmentNotAFile: return ContainerText(e);
        // Returns before the common ending because the file at fault is the journal in `other`,
        // not the disk in `path`.
        case StorageFailure::JournalUncreated:
            return "cannot create the undo journal " + e.other + ": " + std::strerror(e.errnum);
        default: break;
    }
    return e.path + ": " + DiskText(e);
}

std::string ModuleErrorText(const ModuleError& e) {
    switch (e.failure) {
        case ModuleFailure::None: return "";
        case ModuleFailure::NoProgramPath: return "the program's own path cannot be read";
        case ModuleFailure::Missing: {
            std::string text = e.name + " is missing: it is looked for as ";
            // Two candidates read "A and B", three "A and B and C".
            for (size_t i = 0; i < e.candidates.size(); ++i) text += (i > 0 ? " and " : "") + e.candidates[i];
            return text;
        }
        case ModuleFailure::Unloadable: return e.file + " cannot be loaded: " + (e.detail.empty() ? "no reason given" : e.detail);
        case ModuleFailure::OtherVersion: return e.file + " is not a module of this version of quorvan";
    }
    return "";
}

std::string ConversionHint(ContainerFormat format, const std::string& path) {
    switch (format) {
        case ContainerFormat::Ewf: return "ewfexport -f raw -t IMAGE " + path + " (ewf-tools)";
        case ContainerFormat::SplitRaw: return "cat " + path.substr(0, path.size() - 4) + ".0?? > IMAGE";
        default: return "qemu-img convert -O raw " + path + " IMAGE";
    }
}

std::string ContainerInWords(ContainerFormat format) {
    // The article follows the sound of the name, so another format spoken with a leading vowel has
    // to be added to this test.
    return std::string(format == ContainerFormat::Ewf ? "an " : "a ") + ContainerName(format) + " image";
}

// `mode` must carry the file type bits that stat gives, not permissions alone. A type without a
// test, such as a symbolic link, ends as "an odd file".
const char* FileKind(mode_t mode) {
    if (S_ISREG(mode)) return "a file";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a directory";
    return "an odd file";
}

}  // namespace host
