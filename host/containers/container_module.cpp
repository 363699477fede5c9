// quorvan-containers.so: the container libraries behind the C table the program loads.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/containers/container_libraries.h"
#include "host/storage/container_module_table.h"

// Puts the layer that OpenWithLibrary returns behind an opaque handle, so that plain C calls can
// use it. The program gets the table by version, opens a container, reads it by sector through the
// handle and ends with Close, which destroys the layer.
struct QuorvanContainer {
    std::unique_ptr<host::DiskLayer> layer;
};

namespace {

QuorvanContainer* Open(uint32_t format, const char* path, uint64_t* sectors, QuorvanContainerFile file,
                       void* context, char* error, size_t errorSize) {
    std::string reason;
    std::vector<std::string> files;
    std::unique_ptr<host::DiskLayer> layer =
        host::OpenWithLibrary(static_cast<host::ContainerFormat>(format), path, reason, files);
    // Told before the result is checked, so a failed open names its files too; each name lasts
    // only until Open returns.
    for (const std::string& name : files) file(context, name.c_str());
    if (!layer) {
        // A longer reason is cut to errorSize - 1 characters; it is empty for a format no library
        // reads.
        if (errorSize > 0) std::snprintf(error, errorSize, "%s", reason.c_str());
        return nullptr;
    }
    *sectors = layer->SectorCount();
    // The caller owns this handle until it passes it to Close.
    return new QuorvanContainer{std::move(layer)};
}

int Read(QuorvanContainer* container, uint64_t lba, uint32_t count, uint8_t* out) {
    return container->layer->Read(lba, count, out) ? 1 : 0;
}

void Close(QuorvanContainer* container) { delete container; }

// Filled by position: the order must match the table's fields.
const QuorvanContainerTable TABLE = {QUORVAN_CONTAINER_TABLE_VERSION, Open, Read, Close};

}  // namespace

extern "C" __attribute__((visibility("default"))) const QuorvanContainerTable* QuorvanContainerModuleTable(
    uint32_t version) {
    // Another version gets null, not a table it could misread.
    return version == QUORVAN_CONTAINER_TABLE_VERSION ? &TABLE : nullptr;
}
