// Disk containers recognised by their content: the first bytes of a file and, for a
// fixed VHD whose only mark is its footer, its last 512 bytes. Never by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

enum class ContainerFormat { None, Ewf, Vmdk, Vhd, Vhdx, Qcow, Vdi, Qed, SplitRaw };

// Bytes of the head that every signature lies within.
constexpr size_t CONTAINER_HEAD_BYTES = 512;
constexpr size_t CONTAINER_TAIL_BYTES = 512;

// The container whose signature the head (or, for VHD, the tail) carries, or None for
// a raw disk. `tail` may be empty (tailSize 0) for a file shorter than a sector.
ContainerFormat DetectContainer(const uint8_t* head, size_t headSize, const uint8_t* tail, size_t tailSize);

// "EWF", "VMDK", "VHD", "VHDX", "QCOW", "VDI", "QED", "split raw".
const char* ContainerName(ContainerFormat format);
// The format of a --format name: "raw" (None), "ewf", "vmdk", "vhd", "vhdx", "qcow", "vdi",
// "qed", "split"; false for another word.
bool ContainerNamed(const std::string& name, ContainerFormat& format);

}  // namespace host
