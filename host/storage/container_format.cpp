/*
 * Recognises disk containers by content and maps formats to names and back. DetectContainer walks
 * the signature table against the head, then tries the tail for a footer. ContainerNamed builds
 * the words it accepts from ContainerName, so a changed spelling there changes the accepted word
 * too.
 */
#include "host/storage/container_format.h"

#include <cstring>

namespace host {

namespace {

// The size is kept beside the bytes because some signatures hold a zero byte, where strlen would
// stop short: QED's four bytes would count as three.
struct Signature {
    ContainerFormat format;
    size_t offset;
    const char* bytes;
    size_t size;
};

// Each format's magic bytes and where they stand in the file's head.
constexpr Signature HEAD_SIGNATURES[] = {
    {ContainerFormat::Ewf, 0, "EVF\x09\x0D\x0A\xFF\x00", 8},    // EWF (E01)
    {ContainerFormat::Ewf, 0, "EVF2\x0D\x0A\x81\x00", 8},       // EWF2 (Ex01)
    {ContainerFormat::Vmdk, 0, "KDMV", 4},                      // sparse extent
    {ContainerFormat::Vmdk, 0, "COWD", 4},                      // ESX sparse extent
    {ContainerFormat::Vmdk, 0, "# Disk DescriptorFile", 21},    // descriptor file
    {ContainerFormat::Vhd, 0, "conectix", 8},                   // dynamic VHD: footer copy
    {ContainerFormat::Vhdx, 0, "vhdxfile", 8},
    {ContainerFormat::Qcow, 0, "QFI\xFB", 4},                   // qcow versions 1 to 3
    {ContainerFormat::Vdi, 64, "\x7F\x10\xDA\xBE", 4},          // VirtualBox image signature
    {ContainerFormat::Qed, 0, "QED\x00", 4},
};

// The length test comes first, so memcmp stays inside the buffer: the VDI signature needs 64 + 4 =
// 68 bytes, and a 67-byte head simply does not match.
bool Carries(const uint8_t* data, size_t size, size_t offset, const char* bytes, size_t length) {
    return offset + length <= size && std::memcmp(data + offset, bytes, length) == 0;
}

}  // namespace

// The first match wins and the head goes before the tail. The tail must be a full 512 bytes, since
// a 511-byte footer is then found at index 512 - 511 = 1.
ContainerFormat DetectContainer(const uint8_t* head, size_t headSize, const uint8_t* tail, size_t tailSize) {
    for (const Signature& s : HEAD_SIGNATURES)
        if (Carries(head, headSize, s.offset, s.bytes, s.size)) return s.format;
    // A fixed VHD is the raw disk and a 512-byte footer (511 bytes in old ones).
    if (tailSize == CONTAINER_TAIL_BYTES &&
        (Carries(tail, tailSize, 0, "conectix", 8) || Carries(tail, tailSize, 1, "conectix", 8)))
        return ContainerFormat::Vhd;
    return ContainerFormat::None;
}

// Only the format's name is lowered, not the caller's word, so "ewf" matches and "EWF" does not.
// `format` is left as it was when nothing matches.
bool ContainerNamed(const std::string& name, ContainerFormat& format) {
    constexpr ContainerFormat ALL[] = {ContainerFormat::None, ContainerFormat::Ewf,  ContainerFormat::Vmdk,
                                       ContainerFormat::Vhd,  ContainerFormat::Vhdx, ContainerFormat::Qcow,
                                       ContainerFormat::Vdi,  ContainerFormat::Qed};
    // Handled apart because ContainerName gives "split raw", which the word "split" would not
    // equal.
    if (name == "split") return format = ContainerFormat::SplitRaw, true;
    for (const ContainerFormat f : ALL) {
        std::string lower = ContainerName(f);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (name == lower) return format = f, true;
    }
    return false;
}

const char* ContainerName(ContainerFormat format) {
    switch (format) {
        case ContainerFormat::Ewf: return "EWF";
        case ContainerFormat::Vmdk: return "VMDK";
        case ContainerFormat::Vhd: return "VHD";
        case ContainerFormat::Vhdx: return "VHDX";
        case ContainerFormat::Qcow: return "QCOW";
        case ContainerFormat::Vdi: return "VDI";
        case ContainerFormat::Qed: return "QED";
        case ContainerFormat::SplitRaw: return "split raw";
        case ContainerFormat::None: break;
    }
    // Reached for None; ContainerNamed relies on this word to accept "raw".
    return "raw";
}

}  // namespace host
