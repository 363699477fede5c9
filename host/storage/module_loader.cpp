#include "host/storage/module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

namespace host {

namespace {

// The folder of the running program, from /proc/self/exe: never the current folder.
std::string ProgramFolder() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    const std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::vector<std::string> Candidates(const std::string& name, const std::string& path) {
    if (!path.empty()) return {path};
    const std::string folder = ProgramFolder();
    if (folder.empty()) return {};
    return {folder + "/" + QUORVAN_MODULES_FROM_BIN + "/" + name, folder + "/" + name};
}

}  // namespace

void* LoadModuleEntry(const std::string& name, const std::string& path, const char* entry, std::string& error) {
    const std::vector<std::string> candidates = Candidates(name, path);
    if (candidates.empty()) return error = "the program's own path cannot be read", nullptr;
    std::string found;
    for (const std::string& candidate : candidates)
        if (access(candidate.c_str(), F_OK) == 0) {
            found = candidate;
            break;
        }
    if (found.empty()) {
        error = name + " is missing: it is looked for as ";
        for (size_t i = 0; i < candidates.size(); ++i) error += (i > 0 ? " and " : "") + candidates[i];
        return nullptr;
    }
    void* handle = dlopen(found.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        return error = found + " cannot be loaded: " + (why != nullptr ? why : "no reason given"), nullptr;
    }
    void* function = dlsym(handle, entry);
    if (function == nullptr) {
        dlclose(handle);
        error = found + " is not a module of this version of quorvan";
    }
    return function;
}

}  // namespace host
