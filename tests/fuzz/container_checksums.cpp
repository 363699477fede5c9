/*
 * Rewrites checksum fields in place in a buffer, never changing its size. The EWF path runs only
 * on a matching signature and follows the file's own section offsets; the VHD path runs on any
 * buffer and looks at fixed places. Offsets and lengths read from the buffer may hold any value,
 * so each write is bounded by the buffer size first, and a checksum that would not fit is skipped.
 */
#include "container_checksums.h"

#include <cstring>

namespace fuzzing {

namespace {

uint32_t Adler32(const uint8_t* p, size_t n) {
    uint32_t a = 1, b = 0;
    for (size_t i = 0; i < n; ++i) {
        a = (a + p[i]) % 65521;
        b = (b + a) % 65521;
    }
    // Both sums stay below 65521, so each fits its 16 bits. The single byte 1 gives a = 2, b = 2,
    // hence 0x00020002; no bytes give 1.
    return b << 16 | a;
}

uint64_t Little64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}
// Reads eight bytes to keep four, so eight must be readable at `p`.
uint32_t Little32(const uint8_t* p) { return static_cast<uint32_t>(Little64(p) & 0xFFFFFFFF); }
void PutLittle32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutBig32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The Adler-32 of the `length` bytes at `data`, stored right after them, when they fit.
void SealAdler(uint8_t* file, size_t size, uint64_t data, uint64_t length) {
    if (data > size || length + 4 > size - data) return;
    PutLittle32(file + data + length, Adler32(file + data, length));
}

constexpr size_t EWF_HEADER = 13;
constexpr size_t EWF_DESCRIPTOR = 76;

void FixEwfSectionData(uint8_t* file, size_t size, const char* type, uint64_t data, uint64_t length) {
    if (std::strcmp(type, "volume") == 0 || std::strcmp(type, "disk") == 0 || std::strcmp(type, "data") == 0 ||
        std::strcmp(type, "hash") == 0 || std::strcmp(type, "digest") == 0) {
        if (length >= 4) SealAdler(file, size, data, length - 4);
    } else if (std::strcmp(type, "table") == 0 || std::strcmp(type, "table2") == 0) {
        SealAdler(file, size, data, 20);  // entries, base offset, and their checksum
        if (data + 24 > size) return;
        const uint64_t entries = Little32(file + data);
        // With 3 entries, the 12 bytes from data + 24 are summed and the result goes to data + 36.
        if (entries <= (size - data - 24) / 4) SealAdler(file, size, data + 24, entries * 4);
    }
}

// Walks the chain of section descriptors from the file header on.
void FixEwf(uint8_t* file, size_t size) {
    uint64_t at = EWF_HEADER;
    for (int sections = 0; sections < 1000 && at + EWF_DESCRIPTOR <= size; ++sections) {
        uint8_t* d = file + at;
        SealAdler(file, size, at, EWF_DESCRIPTOR - 4);
        // The 17th byte stays zero, so strcmp ends even when all 16 type bytes are in use.
        char type[17] = {};
        std::memcpy(type, d, 16);
        const uint64_t next = Little64(d + 16), length = Little64(d + 24);
        if (length >= EWF_DESCRIPTOR) FixEwfSectionData(file, size, type, at + EWF_DESCRIPTOR, length - EWF_DESCRIPTOR);
        // Offsets must strictly grow, so a section pointing at itself or backwards ends the walk.
        if (next <= at || next >= size) return;
        at = next;
    }
}

// The one's complement of the sum of the bytes of a VHD structure, its own field left out.
void SealVhd(uint8_t* p, size_t length, size_t field) {
    // The old checksum must be zeroed before summing, or it would count towards the new one.
    std::memset(p + field, 0, 4);
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum += p[i];
    PutBig32(p + field, ~sum);
}

void FixVhd(uint8_t* file, size_t size) {
    // In a file of exactly 512 bytes this and the next check seal the same block, with the same
    // result.
    if (size >= 512 && std::memcmp(file + size - 512, "conectix", 8) == 0) SealVhd(file + size - 512, 512, 64);
    if (size >= 512 && std::memcmp(file, "conectix", 8) == 0) SealVhd(file, 512, 64);
    if (size >= 1536 && std::memcmp(file + 512, "cxsparse", 8) == 0) SealVhd(file + 512, 1024, 36);
}

}  // namespace

void FixContainerChecksums(uint8_t* file, size_t size) {
    if (size >= 8 && std::memcmp(file, "EVF\x09\x0D\x0A\xFF\x00", 8) == 0) FixEwf(file, size);
    FixVhd(file, size);
}

}  // namespace fuzzing
