// OpenContainer through quorvan-containers.so, loaded the first time a container is
// opened; a build that links the module's code in (the fuzz targets) calls it directly.
#include <cerrno>
#include <string>

#include "host/storage/container_image.h"
#include "host/storage/container_module_table.h"
#include "host/storage/module_loader.h"

#ifdef QUORVAN_CONTAINERS_LINKED
// Must keep the type of QuorvanContainerEntryFunction, since Load assigns it to a pointer of that
// type.
extern "C" const QuorvanContainerTable* QuorvanContainerModuleTable(uint32_t version);
#endif

namespace host {

namespace {

constexpr const char* MODULE_NAME = "quorvan-containers.so";

// A static inside a function is built at the first call, so the path can be set or read at any
// point of start-up.
std::string& PathSet() {
    static std::string path;
    return path;
}

// Finds the module's entry and asks it for the table of this program's version. Null means `error`
// is filled, either by the loader or here for a version the module does not speak.
const QuorvanContainerTable* Load(ModuleError& error) {
#ifdef QUORVAN_CONTAINERS_LINKED
    const QuorvanContainerEntryFunction entry = QuorvanContainerModuleTable;
#else
    const auto entry = reinterpret_cast<QuorvanContainerEntryFunction>(
        LoadModuleEntry(MODULE_NAME, PathSet(), QUORVAN_CONTAINER_ENTRY, error));
    if (entry == nullptr) return nullptr;
#endif
    const QuorvanContainerTable* table = entry(QUORVAN_CONTAINER_TABLE_VERSION);
    if (table == nullptr) error = {ModuleFailure::OtherVersion, MODULE_NAME, MODULE_NAME, {}, {}};
    return table;
}

// Load runs once, in the initialisation of `table`, and its outcome stays for the life of the
// process: after a failure each later call gets a copy of the same error without another try. A
// module path set after the first call therefore has no effect.
const QuorvanContainerTable* Module(ModuleError& error) {
    static ModuleError failure;
    static const QuorvanContainerTable* table = Load(failure);
    if (table == nullptr) error = failure;
    return table;
}

// A container the module holds open, read through its table.
class ModuleContainer : public DiskLayer {
public:
    ModuleContainer(const QuorvanContainerTable& table, QuorvanContainer* container, uint64_t sectors)
        : table_(table), container_(container), sectors_(sectors) {}
    // The destructor closes container_, so a copy would close it twice.
    ModuleContainer(const ModuleContainer&) = delete;
    ModuleContainer& operator=(const ModuleContainer&) = delete;
    ~ModuleContainer() override { table_.close(container_); }

    uint64_t SectorCount() const override { return sectors_; }
    bool Read(uint64_t lba, uint32_t count, uint8_t* out) override { return table_.read(container_, lba, count, out) == 1; }
    int Write(uint64_t, uint32_t, const uint8_t*) override { return EROFS; }

private:
    // A reference into the module's own data, so the module has to stay loaded while a container
    // is open.
    const QuorvanContainerTable& table_;
    QuorvanContainer* container_;
    uint64_t sectors_;
};

}  // namespace

std::unique_ptr<DiskLayer> OpenContainer(ContainerFormat format, const std::string& path, StorageError& error,
                                         std::vector<std::string>& files) {
    // Set before anything can fail, so that an early return still lists the disk's file.
    files = {path};
    error = StorageError{};
    error.path = path;
    error.format = format;
    const bool libraryReads = format == ContainerFormat::Ewf || format == ContainerFormat::Vmdk ||
                              format == ContainerFormat::Vhd || format == ContainerFormat::Vhdx ||
                              format == ContainerFormat::Qcow;
    if (!libraryReads) {  // VDI, QED: no library here reads them, so nothing is loaded to say so
        error.failure = StorageFailure::ContainerUnread;
        return nullptr;
    }
    const QuorvanContainerTable* table = Module(error.module);
    if (table == nullptr) {
        error.failure = StorageFailure::ContainerModule;
        return nullptr;
    }
    // The callback appends, so the path put in above must go first or it could be listed twice.
    files.clear();
    char reason[512] = {};
    uint64_t sectors = 0;
    // Without a capture the lambda converts to the plain function pointer the C table takes; the
    // vector travels through `context` instead.
    auto addFile = [](void* context, const char* name) { static_cast<std::vector<std::string>*>(context)->push_back(name); };
    QuorvanContainer* container =
        table->open(static_cast<uint32_t>(format), path.c_str(), &sectors, addFile, &files, reason, sizeof reason);
    // An open that reported no file still leaves the path itself in the list.
    if (files.empty()) files = {path};
    if (container == nullptr) {
        error.detail = reason;
        // An empty reason is the module's sign that no library reads the format; with any text it
        // is a refusal, and the text is kept as the detail.
        error.failure = error.detail.empty() ? StorageFailure::ContainerUnread : StorageFailure::ContainerRefused;
        return nullptr;
    }
    return std::make_unique<ModuleContainer>(*table, container, sectors);
}

void SetContainerModulePath(const std::string& path) { PathSet() = path; }

}  // namespace host
