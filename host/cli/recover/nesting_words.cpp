/*
 * Words where one FAT lies within another file system and names its recovery folder.
 */
#include "host/cli/recover/nesting_words.h"

#include "host/bytes/number_text.h"
#include "host/filesystem/find/inference.h"

namespace host {

namespace {

// `nesting.outer` indexes `findings`, so both must come from the same search, and the outer
// finding must have a geometry: it is read here unchecked.
std::string OuterName(const FatNesting& nesting, const std::vector<FileSystemFinding>& findings) {
    const FileSystemFinding& outer = findings[nesting.outer];
    return std::string("the ") + FatTypeName(outer.geometry->type) + " at sector " + Grouped(outer.fat1Lba);
}

}  // namespace

std::string NestingText(const FatNesting& nesting, const std::vector<FileSystemFinding>& findings) {
    const std::string outer = OuterName(nesting, findings);
    switch (nesting.kind) {
        case NestingKind::InsideFile: return "inside " + nesting.file + " of " + outer;
        case NestingKind::InReusedSpace: return "in reused space of " + outer;
        // Leaves the switch for the return below it, the wording for free space.
        case NestingKind::InFreeSpace: break;
    }
    return "in free space of " + outer;
}

std::string RecoveryFolderName(uint64_t fat1Lba, bool inside) {
    return std::to_string(fat1Lba) + (inside ? ".inside" : "");
}

}  // namespace host
