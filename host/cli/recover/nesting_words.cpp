#include "host/cli/recover/nesting_words.h"

#include "host/filesystem/find/inference.h"
#include "host/filesystem/find/number_text.h"

namespace host {

namespace {

const char* KindName(NestingKind kind) {
    switch (kind) {
        case NestingKind::InsideFile: return "file";
        case NestingKind::InReusedSpace: return "reused_space";
        case NestingKind::InFreeSpace: break;
    }
    return "free_space";
}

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
        case NestingKind::InFreeSpace: break;
    }
    return "in free space of " + outer;
}

nlohmann::ordered_json NestingJson(const FatNesting& nesting, const std::vector<FileSystemFinding>& findings) {
    using json = nlohmann::ordered_json;
    const FileSystemFinding& outer = findings[nesting.outer];
    return {{"kind", KindName(nesting.kind)},
            {"file", nesting.kind == NestingKind::InsideFile ? json(nesting.file) : json(nullptr)},
            {"outer_fat1", outer.fat1Lba},
            {"outer_type", FatTypeName(outer.geometry->type)},
            {"text", NestingText(nesting, findings)}};
}

std::string RecoveryFolderName(uint64_t fat1Lba, bool inside) {
    return std::to_string(fat1Lba) + (inside ? ".inside" : "");
}

}  // namespace host
