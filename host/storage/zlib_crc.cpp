#include "host/storage/zlib_crc.h"

#include <dlfcn.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

using Crc32Function = decltype(&crc32);

// zlib is a library every Debian system has (priority required); a system without it
// cannot run the rebuild, and says so before anything is written.
Crc32Function LoadCrc32() {
    void* zlib = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
    void* function = zlib != nullptr ? dlsym(zlib, "crc32") : nullptr;
    if (function == nullptr) {
        const char* why = dlerror();
        std::fprintf(stderr, "quorvan: libz.so.1 cannot be loaded: %s\n", why != nullptr ? why : "no reason given");
        std::exit(1);
    }
    return reinterpret_cast<Crc32Function>(function);
}

}  // namespace

uint32_t ZlibCrc32(const uint8_t* data, size_t size) {
    static const Crc32Function crc = LoadCrc32();
    return static_cast<uint32_t>(crc(crc(0, nullptr, 0), data, static_cast<uInt>(size)));
}

}  // namespace host
