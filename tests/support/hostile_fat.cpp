/*
 * Writes FAT16 directory entries, chains and data byte by byte into a small image from mkfs.fat,
 * so that tests can build structures a normal driver would not. Make comes first, as it sets the
 * positions the other methods write to. Nothing checks that links, sizes and entries agree.
 */
#include "hostile_fat.h"

#include "fat_disks.h"
#include "program_run.h"

namespace hostile_fat {

namespace {

std::string Le(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

// Rotates the sum right by one bit before adding each byte. The name must be the padded 11-byte
// form, as stored on disk.
uint8_t ShortNameSum(const std::string& name) {
    uint8_t sum = 0;
    for (const char c : name) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + static_cast<uint8_t>(c));
    return sum;
}

}  // namespace

std::string ShortEntry(const std::string& name, uint8_t attributes, uint32_t firstCluster, uint32_t size) {
    // Name and extension without a dot, cut or padded to 11 bytes.
    std::string e = name.substr(0, 11);
    e.resize(11, ' ');
    e += static_cast<char>(attributes);
    e += std::string(10, '\0');
    e += Le(0x6000, 2) + Le(0x5A21, 2);  // 12:00, 1 January 2025
    e += Le(firstCluster & 0xFFFF, 2) + Le(size, 4);
    // The cluster's high half lies inside the ten zero bytes; the entry stays 32 bytes long.
    e.replace(20, 2, Le(firstCluster >> 16, 2));
    return e;
}

std::string LongNameEntries(const std::string& name, const std::string& shortName) {
    const size_t pieces = (name.size() + 12) / 13;
    std::string out;
    // The last piece is stored first, marked with 0x40: 20 characters give 0x42, then 0x01.
    for (size_t piece = pieces; piece-- > 0;) {
        std::string units;
        for (size_t i = 0; i < 13; ++i) {
            const size_t at = piece * 13 + i;
            // One zero ends the name and 0xFFFF fills the rest; exactly 13 characters get neither.
            units += at < name.size() ? Le(static_cast<uint8_t>(name[at]), 2) : at == name.size() ? Le(0, 2) : Le(0xFFFF, 2);
        }
        std::string e(32, '\0');
        e[0] = static_cast<char>((piece + 1) | (piece + 1 == pieces ? 0x40 : 0));
        e.replace(1, 10, units.substr(0, 10));
        e[11] = 0x0F;
        e[13] = static_cast<char>(ShortNameSum(shortName));
        e.replace(14, 12, units.substr(10, 12));
        e.replace(28, 4, units.substr(22, 4));
        out += e;
    }
    return out;
}

bool Fat16::Make(const std::string& image) {
    image_ = image;
    if (!program_run::Shell("command -v mkfs.fat >/dev/null && rm -f '" + image + "' && mkfs.fat -C -F 16 -s 4 -r 512 '" +
                            image + "' 16384 >/dev/null 2>&1"))
        return false;
    const fat_disks::StatedFat stated = fat_disks::ReadStatedFat(image, 0);
    fat1_ = stated.fat1;
    fatSectors_ = stated.fatSectors;
    root_ = fat1_ + 2 * fatSectors_;
    data_ = root_ + 512 * 32 / 512;
    // InCluster, Data and data_ rely on these two values.
    return stated.clusterSectors == 4 && stated.rootEntries == 512;
}

bool Fat16::Link(uint32_t cluster, uint32_t next) const {
    // Both FAT copies get the link, so they stay equal.
    return fat_disks::WriteBytes(image_, fat1_ * 512 + cluster * 2, Le(next, 2)) &&
           fat_disks::WriteBytes(image_, (fat1_ + fatSectors_) * 512 + cluster * 2, Le(next, 2));
}

bool Fat16::Chain(uint32_t first, uint32_t count) const {
    // First 5 and count 3 link 5 to 6, 6 to 7 and 7 to END.
    for (uint32_t c = first; c < first + count; ++c)
        if (!Link(c, c + 1 == first + count ? END : c + 1)) return false;
    return true;
}

bool Fat16::Root(size_t slot, const std::string& entries) const {
    return fat_disks::WriteBytes(image_, root_ * 512 + slot * 32, entries);
}

bool Fat16::InCluster(uint32_t cluster, size_t slot, const std::string& entries) const {
    // Clusters count from 2. One holds 64 entries; a higher slot lands in the next.
    return fat_disks::WriteBytes(image_, (data_ + (cluster - 2) * 4) * 512 + slot * 32, entries);
}

bool Fat16::Dots(uint32_t cluster, uint32_t parent) const {
    return InCluster(cluster, 0, ShortEntry(".", ATTR_FOLDER, cluster, 0) + ShortEntry("..", ATTR_FOLDER, parent, 0));
}

bool Fat16::Data(uint32_t cluster, const std::string& bytes) const {
    return fat_disks::WriteBytes(image_, (data_ + (cluster - 2) * 4) * 512, bytes);
}

}  // namespace hostile_fat
