#include "host/filesystem/recover/tsk_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

namespace host {

namespace {

constexpr const char* MODULE_NAME = "quorvan-tsk.so";

std::string& PathSet() {
    static std::string path;
    return path;
}

// The folder of the running program, from /proc/self/exe: never the current folder.
std::string ProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    const std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::vector<std::string> Candidates() {
    if (!PathSet().empty()) return {PathSet()};
    const std::string folder = ProgramFolder();
    if (folder.empty()) return {};
    return {folder + "/" + QUORVAN_TSK_MODULE_FROM_BIN + "/" + MODULE_NAME, folder + "/" + MODULE_NAME};
}

const QuorvanTskTable* Load(std::string& error) {
    const std::vector<std::string> candidates = Candidates();
    if (candidates.empty()) return error = "the program's own path cannot be read", nullptr;
    std::string path;
    for (const std::string& candidate : candidates)
        if (access(candidate.c_str(), F_OK) == 0) {
            path = candidate;
            break;
        }
    if (path.empty()) {
        error = std::string(MODULE_NAME) + " is missing: it is looked for as ";
        for (size_t i = 0; i < candidates.size(); ++i) error += (i > 0 ? " and " : "") + candidates[i];
        return nullptr;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // kept open for the run
    if (handle == nullptr) {
        const char* why = dlerror();
        return error = path + " cannot be loaded: " + (why != nullptr ? why : "no reason given"), nullptr;
    }
    const auto entry = reinterpret_cast<QuorvanTskEntryFunction>(dlsym(handle, QUORVAN_TSK_ENTRY));
    const QuorvanTskTable* table = entry != nullptr ? entry(QUORVAN_TSK_TABLE_VERSION) : nullptr;
    if (table == nullptr) {
        dlclose(handle);
        return error = path + " is not a module of this version of quorvan", nullptr;
    }
    return table;
}

}  // namespace

const QuorvanTskTable* TskModule(std::string& error) {
    static std::string failure;
    static const QuorvanTskTable* table = Load(failure);
    if (table == nullptr) error = failure;
    return table;
}

void SetTskModulePath(const std::string& path) { PathSet() = path; }

}  // namespace host
