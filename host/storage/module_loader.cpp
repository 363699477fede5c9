/*
 * Finds a module's file, loads it and looks up one exported function, recording each stage in
 * `error` so that a failure shows the names tried, the file chosen and the loader's message. The
 * first candidate that exists is final: if it fails to load, the next is not tried.
 */
#include "host/storage/module_loader.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

namespace host {

namespace {

// The folder of the running program, from /proc/self/exe: never the current folder.
std::string ProgramFolder() {
    // readlink adds no terminator, so the string is built from the returned length.
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return "";
    const std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::vector<std::string> Candidates(const std::string& name, const std::string& path) {
    // A given path is the sole candidate, with no fallback to the program's folder.
    if (!path.empty()) return {path};
    const std::string folder = ProgramFolder();
    if (folder.empty()) return {};
    return {folder + "/" + QUORVAN_MODULES_FROM_BIN + "/" + name, folder + "/" + name};
}

}  // namespace

void* LoadModuleEntry(const std::string& name, const std::string& path, const char* entry, ModuleError& error) {
    error = ModuleError{};
    error.name = name;
    error.candidates = Candidates(name, path);
    if (error.candidates.empty()) return error.failure = ModuleFailure::NoProgramPath, nullptr;
    for (const std::string& candidate : error.candidates)
        if (access(candidate.c_str(), F_OK) == 0) {
            error.file = candidate;
            break;
        }
    if (error.file.empty()) return error.failure = ModuleFailure::Missing, nullptr;
    // RTLD_NOW makes unresolved symbols fail here, not at a later call.
    void* handle = dlopen(error.file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        error.detail = why != nullptr ? why : "";
        return error.failure = ModuleFailure::Unloadable, nullptr;
    }
    void* function = dlsym(handle, entry);
    if (function == nullptr) {
        dlclose(handle);
        error.failure = ModuleFailure::OtherVersion;
    }
    // On success the handle is deliberately left open: closing it could unmap the code that the
    // returned pointer leads to.
    return function;
}

}  // namespace host
