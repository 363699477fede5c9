// The container libraries themselves (libewf, libvmdk, libvhdi, libqcow, libbfio), held
// apart in quorvan-containers.so so that only a run on a container maps them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/storage/container_format.h"
#include "host/storage/disk_layer.h"

namespace host {

// Opens `path` of `format` read-only; nullptr with the library's reason in `error` (empty
// for a format that no library here reads). `files`: every file the library reads for it.
std::unique_ptr<DiskLayer> OpenWithLibrary(ContainerFormat format, const std::string& path, std::string& error,
                                           std::vector<std::string>& files);

}  // namespace host
