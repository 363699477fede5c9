#include "host/containers/container_libraries.h"

#include <libbfio.h>
#include <libewf.h>
#include <libqcow.h>
#include <libvhdi.h>
#define LIBVMDK_HAVE_BFIO  // the extent files are handed to libvmdk, never looked up by it
#include <libvmdk.h>

#include <cstring>

#include <bitset>
#include <cerrno>
#include <unordered_map>
#include <filesystem>

#include "host/bytes/number_text.h"
#include "host/containers/ewf_sections.h"
#include "host/containers/qcow_clusters.h"
#include "host/storage/container_image.h"

namespace host {

namespace {

// The first line of a libyal error's backtrace (the innermost reason), and the error freed.
template <typename Error, typename Sprint, typename Free>
std::string Reason(Error* error, Sprint sprint, Free release) {
    if (error == nullptr) return "unknown reason";
    char text[512] = {};
    sprint(error, text, sizeof text);
    release(&error);
    std::string line(text);
    const size_t end = line.find_first_of("\r\n");
    return end == std::string::npos ? line : line.substr(0, end);
}

// The layer over a libyal handle that `error` leaves open, or nullptr with the handle
// closed and freed. The libraries share one shape: read_buffer_at_offset, close, free.
template <typename Handle, typename ReadAt, typename Close, typename Release>
std::unique_ptr<DiskLayer> Wrap(Handle* handle, size64_t bytes, const std::string& error, ReadAt readAt,
                                Close closeHandle, Release release) {
    auto close = [handle, closeHandle, release]() mutable {
        closeHandle(handle, nullptr);
        release(&handle, nullptr);
    };
    if (!error.empty()) return close(), nullptr;
    return std::make_unique<ContainerImage>(
        bytes,
        [handle, readAt](uint8_t* out, size_t n, uint64_t at) {
            return readAt(handle, out, n, static_cast<off64_t>(at), nullptr) == static_cast<ssize_t>(n);
        },
        close);
}

std::unique_ptr<DiskLayer> OpenQcow(const std::string& path, std::string& error) {
    libqcow_file_t* file = nullptr;
    libqcow_error_t* e = nullptr;
    size64_t bytes = 0;
    size_t backing = 0;
    uint32_t encryption = LIBQCOW_ENCRYPTION_METHOD_NONE;
    auto clusters = std::make_shared<QcowClusters>();
    if (libqcow_file_initialize(&file, &e) != 1 || libqcow_file_open(file, path.c_str(), LIBQCOW_OPEN_READ, &e) != 1 ||
        libqcow_file_get_media_size(file, &bytes, &e) != 1 ||
        libqcow_file_get_encryption_method(file, &encryption, &e) != 1) {
        error = Reason(e, libqcow_error_backtrace_sprint, libqcow_error_free);
    } else if (libqcow_file_get_utf8_backing_filename_size(file, &backing, nullptr) == 1 && backing > 1) {
        error = "it has a backing file";
    } else if (encryption != LIBQCOW_ENCRYPTION_METHOD_NONE) {
        error = "it is encrypted";
    } else if (!clusters->Open(path)) {
        error = "its header cannot be read";
    }
    // Only clusters the file holds whole are handed to libqcow to read.
    auto read = [clusters](libqcow_file_t* f, void* out, size_t n, off64_t at, libqcow_error_t** err) -> ssize_t {
        if (!clusters->InFile(static_cast<uint64_t>(at), n)) return -1;
        return libqcow_file_read_buffer_at_offset(f, out, n, at, err);
    };
    return Wrap(file, bytes, error, read, libqcow_file_close, libqcow_file_free);
}

std::unique_ptr<DiskLayer> OpenVhdi(const std::string& path, std::string& error) {
    libvhdi_file_t* file = nullptr;
    libvhdi_error_t* e = nullptr;
    size64_t bytes = 0;
    uint32_t type = 0;
    if (libvhdi_file_initialize(&file, &e) != 1 || libvhdi_file_open(file, path.c_str(), LIBVHDI_OPEN_READ, &e) != 1 ||
        libvhdi_file_get_media_size(file, &bytes, &e) != 1 || libvhdi_file_get_disk_type(file, &type, &e) != 1) {
        error = Reason(e, libvhdi_error_backtrace_sprint, libvhdi_error_free);
    } else if (type == LIBVHDI_DISK_TYPE_DIFFERENTIAL) {
        error = "it is a differencing image that needs its parent";
    }
    return Wrap(file, bytes, error, libvhdi_file_read_buffer_at_offset, libvhdi_file_close, libvhdi_file_free);
}

// The files of a VMDK's extents, in the descriptor's order. A sparse file (KDMV) is its
// own single extent, whatever name its embedded descriptor gives (a renamed copy keeps
// the old one); a descriptor's extents are files of its own folder, never a path.
bool VmdkExtentFiles(libvmdk_handle_t* handle, const std::string& path, std::vector<std::string>& files,
                     std::string& error) {
    int count = 0;
    if (libvmdk_handle_get_number_of_extents(handle, &count, nullptr) != 1 || count < 1)
        return error = "it names no extent", false;
    char magic[4] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    const bool sparse = file != nullptr && std::fread(magic, 1, 4, file) == 4 && std::memcmp(magic, "KDMV", 4) == 0;
    if (file != nullptr) std::fclose(file);
    if (sparse) {
        if (count != 1) return error = "a sparse file with " + Grouped(count) + " extents", false;
        files = {path};
        return true;
    }
    const std::string folder = std::filesystem::path(path).parent_path().string();
    for (int i = 0; i < count; ++i) {
        libvmdk_extent_descriptor_t* extent = nullptr;
        char name[4096] = {};
        const bool named = libvmdk_handle_get_extent_descriptor(handle, i, &extent, nullptr) == 1 &&
                           libvmdk_extent_descriptor_get_utf8_filename(extent, reinterpret_cast<uint8_t*>(name),
                                                                        sizeof name, nullptr) == 1;
        if (extent != nullptr) libvmdk_extent_descriptor_free(&extent, nullptr);
        if (!named) return error = "extent " + Grouped(i + 1) + " names no file", false;
        const std::string base = name;
        if (base.find('/') != std::string::npos || base == "." || base == "..")
            return error = "its extent file " + base + " lies outside the descriptor's folder", false;
        files.push_back(folder.empty() ? base : folder + "/" + base);
    }
    return true;
}

// A libbfio pool of the extent files, in order; nullptr with `error` when one cannot be had.
libbfio_pool_t* ExtentPool(const std::vector<std::string>& files, std::string& error) {
    libbfio_pool_t* pool = nullptr;
    libbfio_error_t* e = nullptr;
    if (libbfio_pool_initialize(&pool, 0, 0, &e) != 1) {
        error = Reason(e, libbfio_error_backtrace_sprint, libbfio_error_free);
        return nullptr;
    }
    for (const std::string& name : files) {
        libbfio_handle_t* file = nullptr;
        int entry = 0;
        if (libbfio_file_initialize(&file, &e) != 1 ||
            libbfio_file_set_name(file, name.c_str(), name.size(), &e) != 1 ||
            libbfio_pool_append_handle(pool, &entry, file, LIBBFIO_OPEN_READ, &e) != 1) {
            error = Reason(e, libbfio_error_backtrace_sprint, libbfio_error_free);
            if (file != nullptr) libbfio_handle_free(&file, nullptr);
            libbfio_pool_free(&pool, nullptr);
            return nullptr;
        }
    }
    return pool;
}

// Hands libvmdk the files of its extents as a pool of ours; false with `error`.
bool OpenExtents(libvmdk_handle_t* handle, const std::string& path, std::vector<std::string>& extents,
                 libbfio_pool_t*& pool, std::string& error) {
    if (!VmdkExtentFiles(handle, path, extents, error) || (pool = ExtentPool(extents, error)) == nullptr) return false;
    libvmdk_error_t* e = nullptr;
    if (libvmdk_handle_open_extent_data_files_file_io_pool(handle, pool, &e) == 1) return true;
    error = Reason(e, libvmdk_error_backtrace_sprint, libvmdk_error_free);
    return false;
}

std::unique_ptr<DiskLayer> OpenVmdk(const std::string& path, std::string& error, std::vector<std::string>& files) {
    libvmdk_handle_t* handle = nullptr;
    libvmdk_error_t* e = nullptr;
    size64_t bytes = 0;
    size_t parent = 0;
    libbfio_pool_t* pool = nullptr;
    std::vector<std::string> extents;
    if (libvmdk_handle_initialize(&handle, &e) != 1 ||
        libvmdk_handle_open(handle, path.c_str(), LIBVMDK_OPEN_READ, &e) != 1) {
        error = Reason(e, libvmdk_error_backtrace_sprint, libvmdk_error_free);
    } else if (OpenExtents(handle, path, extents, pool, error) &&
               libvmdk_handle_get_media_size(handle, &bytes, &e) != 1) {
        error = Reason(e, libvmdk_error_backtrace_sprint, libvmdk_error_free);
    } else if (error.empty() && libvmdk_handle_get_utf8_parent_filename_size(handle, &parent, nullptr) == 1 &&
               parent > 1) {
        error = "it is a delta image that needs its parent";
    }
    for (const std::string& extent : extents)
        if (extent != path) files.push_back(extent);
    // The pool stays the caller's: freed once the handle is closed.
    auto close = [pool]() mutable {
        if (pool != nullptr) libbfio_pool_free(&pool, nullptr);
    };
    return Wrap(handle, bytes, error, libvmdk_handle_read_buffer_at_offset, libvmdk_handle_close,
                [close](libvmdk_handle_t** h, libvmdk_error_t** err) mutable {
                    const int freed = libvmdk_handle_free(h, err);
                    close();
                    return freed;
                });
}

// The segment files of the EWF set that `path` belongs to, found by libewf's naming
// rules (.E01, .E02, ...); the file alone when its name follows none of them.
std::vector<std::string> EwfSegments(const std::string& path) {
    char** names = nullptr;
    int count = 0;
    if (libewf_glob(path.c_str(), path.size(), LIBEWF_FORMAT_UNKNOWN, &names, &count, nullptr) != 1) return {path};
    std::vector<std::string> segments(names, names + count);
    libewf_glob_free(names, count, nullptr);
    return segments.empty() ? std::vector<std::string>{path} : segments;
}

// The largest chunk EWF writers make: 32768 sectors of 512 bytes.
constexpr uint32_t EWF_MAX_CHUNK_BYTES = 32768 * 512;

// An EWF read fails where it touches a chunk that failed its checksum. libewf hands over
// such a chunk zeroed and counts it once, so the damaged ranges are kept here as bytes.
// A chunk the library cannot read at all (its data or its table cut off) leaks the
// library a chunk buffer on every failed read_random; each chunk is therefore probed
// once with read_chunk, which reads into a buffer of ours, and one that fails is
// unreadable from then on without asking the library again.
struct EwfReader {
    libewf_handle_t* handle = nullptr;
    uint32_t bytesPerSector = SECTOR_BYTES;
    uint32_t chunkBytes = 0;
    std::vector<std::pair<uint64_t, uint64_t>> damaged;  // first byte, end byte
    uint64_t chunks = 0;
    // What the probes found, by chunk, in blocks made as they are needed (the media
    // size is the file's word, a mutated file's can be any).
    struct Probes {
        std::bitset<4096> probed, readable;
    };
    std::unordered_map<uint64_t, Probes> probes;
    std::vector<uint8_t> chunk;  // the probe's buffer

    bool Readable(uint64_t index) {
        if (index >= chunks) return false;
        Probes& block = probes[index / 4096];
        const size_t bit = index % 4096;
        if (block.probed[bit]) return block.readable[bit];
        int8_t compressed = 0, checksumRead = 0;
        uint8_t checksum[4];
        uint32_t sum = 0;
        const bool read =
            libewf_handle_seek_offset(handle, static_cast<off64_t>(index * chunkBytes), SEEK_SET, nullptr) >= 0 &&
            libewf_handle_read_chunk(handle, chunk.data(), chunk.size(), &compressed, checksum, &sum, &checksumRead,
                                     nullptr) >= 0;
        block.probed[bit] = true;
        block.readable[bit] = read;
        return read;
    }

    bool Read(uint8_t* out, size_t n, uint64_t at) {
        if (n == 0) return true;
        for (uint64_t index = at / chunkBytes; index <= (at + n - 1) / chunkBytes; ++index)
            if (!Readable(index)) return false;
        if (libewf_handle_read_random(handle, out, n, static_cast<off64_t>(at), nullptr) != static_cast<ssize_t>(n))
            return false;
        uint32_t count = 0;
        libewf_handle_get_number_of_checksum_errors(handle, &count, nullptr);
        for (uint32_t i = static_cast<uint32_t>(damaged.size()); i < count; ++i) {
            uint64_t first = 0, sectors = 0;
            if (libewf_handle_get_checksum_error(handle, i, &first, &sectors, nullptr) == 1)
                damaged.emplace_back(first * bytesPerSector, (first + sectors) * bytesPerSector);
        }
        for (const auto& [begin, end] : damaged)
            if (at < end && begin < at + n) return false;
        return true;
    }
};

std::unique_ptr<DiskLayer> OpenEwf(const std::string& path, std::string& error, std::vector<std::string>& files) {
    const std::vector<std::string> segments = EwfSegments(path);
    files = segments;
    for (const std::string& segment : segments)
        if (const std::string misfit = EwfSectionMisfit(segment); !misfit.empty())
            return error = (segment == path ? misfit : segment + ": " + misfit), nullptr;
    std::vector<char*> names;
    for (const std::string& s : segments) names.push_back(const_cast<char*>(s.c_str()));
    auto reader = std::make_shared<EwfReader>();
    libewf_error_t* e = nullptr;
    size64_t bytes = 0;
    if (libewf_handle_initialize(&reader->handle, &e) != 1 ||
        libewf_handle_open(reader->handle, names.data(), static_cast<int>(names.size()), LIBEWF_OPEN_READ, &e) != 1 ||
        libewf_handle_get_media_size(reader->handle, &bytes, &e) != 1 ||
        libewf_handle_get_bytes_per_sector(reader->handle, &reader->bytesPerSector, &e) != 1 ||
        libewf_handle_get_chunk_size(reader->handle, &reader->chunkBytes, &e) != 1) {
        error = Reason(e, libewf_error_backtrace_sprint, libewf_error_free);
    } else if (reader->chunkBytes == 0 || reader->chunkBytes > EWF_MAX_CHUNK_BYTES) {
        // libewf allocates a chunk of this size for each read
        error = "its chunk size of " + Grouped(reader->chunkBytes) + " bytes is none an EWF writer makes";
    } else {
        reader->chunks = (bytes + reader->chunkBytes - 1) / reader->chunkBytes;
        reader->chunk.resize(reader->chunkBytes + 64);  // a chunk that did not compress, with its checksum
    }
    auto close = [reader] {
        libewf_handle_close(reader->handle, nullptr);
        libewf_handle_free(&reader->handle, nullptr);
    };
    if (!error.empty()) return close(), nullptr;
    return std::make_unique<ContainerImage>(
        bytes, [reader](uint8_t* out, size_t n, uint64_t at) { return reader->Read(out, n, at); }, close);
}

}  // namespace

std::unique_ptr<DiskLayer> OpenWithLibrary(ContainerFormat format, const std::string& path, std::string& error,
                                           std::vector<std::string>& files) {
    files = {path};
    switch (format) {
        case ContainerFormat::Ewf: return OpenEwf(path, error, files);
        case ContainerFormat::Vmdk: return OpenVmdk(path, error, files);
        case ContainerFormat::Vhd:
        case ContainerFormat::Vhdx: return OpenVhdi(path, error);
        case ContainerFormat::Qcow: return OpenQcow(path, error);
        default: break;
    }
    return nullptr;  // a format recognised that no library here reads
}

}  // namespace host
