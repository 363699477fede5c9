/*
 * Resolves the module's entry function, asks it for the table version this program speaks, and
 * keeps the outcome, table or failure, for the whole process.
 */
#include "host/filesystem/recover/tsk_loader.h"

#include "host/storage/module_loader.h"

namespace host {

namespace {

constexpr const char* MODULE_NAME = "quorvan-tsk.so";

std::string& PathSet() {
    static std::string path;
    return path;
}

const QuorvanTskTable* Load(ModuleError& error) {
    void* entry = LoadModuleEntry(MODULE_NAME, PathSet(), QUORVAN_TSK_ENTRY, error);
    if (entry == nullptr) return nullptr;
    const QuorvanTskTable* table = reinterpret_cast<QuorvanTskEntryFunction>(entry)(QUORVAN_TSK_TABLE_VERSION);
    if (table == nullptr) error = {ModuleFailure::OtherVersion, MODULE_NAME, MODULE_NAME, {}, {}};
    return table;
}

}  // namespace

const QuorvanTskTable* TskModule(ModuleError& error) {
    static ModuleError failure;
    // Load runs once, on the first call; a failure is not retried, and a path set later changes
    // nothing.
    static const QuorvanTskTable* table = Load(failure);
    if (table == nullptr) error = failure;
    return table;
}

void SetTskModulePath(const std::string& path) { PathSet() = path; }

}  // namespace host
