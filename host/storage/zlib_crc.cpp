#include "host/storage/zlib_crc.h"

#include <dlfcn.h>
#include <zlib.h>

#include <cstdlib>
#include <utility>

namespace host {

namespace {

using Crc32Function = decltype(&crc32);

constexpr const char* ZLIB_NAME = "libz.so.1";

std::function<void(const ModuleError&)>& Teller() {
    static std::function<void(const ModuleError&)> tell;
    return tell;
}

// zlib is a library every Debian system has (priority required); a system without it
// cannot run the rebuild, and says so before anything is written.
Crc32Function LoadCrc32() {
    void* zlib = dlopen(ZLIB_NAME, RTLD_NOW | RTLD_LOCAL);
    void* function = zlib != nullptr ? dlsym(zlib, "crc32") : nullptr;
    if (function == nullptr) {
        const char* why = dlerror();
        if (Teller()) Teller()({ModuleFailure::Unloadable, ZLIB_NAME, ZLIB_NAME, {}, why != nullptr ? why : ""});
        std::exit(1);
    }
    return reinterpret_cast<Crc32Function>(function);
}

}  // namespace

uint32_t ZlibCrc32(const uint8_t* data, size_t size) {
    static const Crc32Function crc = LoadCrc32();
    return static_cast<uint32_t>(crc(crc(0, nullptr, 0), data, static_cast<uInt>(size)));
}

void OnZlibUnloadable(std::function<void(const ModuleError&)> tell) { Teller() = std::move(tell); }

}  // namespace host
