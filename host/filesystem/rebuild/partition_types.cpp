/*
 * Maps the name a probe gives a structure to the partition types an MBR or GPT entry needs, and
 * converts GUIDs between text and on-disk bytes. One table serves both lookups, with its GUIDs
 * kept as text and converted on each request.
 */
#include "host/filesystem/rebuild/partition_types.h"


namespace host {

namespace {

struct TypeRow {
    const char* probed;  // libblkid's name
    uint8_t mbr;
    const char* gpt;
};

constexpr const char* LINUX_DATA = "0FC63DAF-8483-4772-8E79-3D69D8477DE4";
constexpr const char* BASIC_DATA = "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7";

constexpr TypeRow TYPES[] = {
    {"ext2", 0x83, LINUX_DATA},
    {"ext3", 0x83, LINUX_DATA},
    {"ext4", 0x83, LINUX_DATA},
    {"xfs", 0x83, LINUX_DATA},
    {"btrfs", 0x83, LINUX_DATA},
    {"jfs", 0x83, LINUX_DATA},
    {"reiserfs", 0x83, LINUX_DATA},
    {"iso9660", 0x83, LINUX_DATA},
    {"crypto_LUKS", 0x83, LINUX_DATA},
    {"swap", 0x82, "0657FD6D-A4AB-43C4-84E5-0933C84B4F4F"},
    {"LVM2_member", 0x8E, "E6D6D379-F507-44C2-A23C-238F2A3DF928"},
    {"linux_raid_member", 0xFD, "A19D880F-05FC-4D3B-A006-743F0F84911E"},
    {"ntfs", 0x07, BASIC_DATA},
    {"exfat", 0x07, BASIC_DATA},
    {"vfat", 0x0C, BASIC_DATA},
};

// Matches the whole name, case included; callers must handle the null returned for an unknown one.
const TypeRow* Row(const std::string& type) {
    for (const TypeRow& row : TYPES)
        if (type == row.probed) return &row;
    return nullptr;
}

// Setting bit 0x20 folds upper case to lower, so 'C' and 'c' both give 12. The character is not
// checked: it must be a hex digit.
uint8_t HexDigit(char c) {
    return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
}

}  // namespace

Guid GuidFromText(const char* text) {
    uint8_t bytes[16] = {};
    size_t n = 0;
    for (const char* c = text; *c != '\0' && n < 32; ++c) {
        if (*c == '-') continue;
        // The first digit of a pair ends up in the high half: 'C' then '1' gives 0x0C, then 0xC1.
        // Text with fewer than 32 digits leaves the remaining bytes zero.
        bytes[n / 2] = static_cast<uint8_t>(bytes[n / 2] << 4 | HexDigit(*c));
        ++n;
    }
    // The first three groups are stored little-endian, the last two as written.
    constexpr size_t ORDER[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    Guid guid{};
    // The text C12A7328 is read as C1 2A 73 28 and stored as 28 73 2A C1.
    for (size_t i = 0; i < 16; ++i) guid[i] = bytes[ORDER[i]];
    return guid;
}

std::string GuidText(const Guid& guid) {
    // The same order as in GuidFromText works in both directions, because it only swaps bytes in
    // pairs and so undoes itself.
    constexpr size_t ORDER[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += DIGITS[guid[ORDER[i]] >> 4];
        text += DIGITS[guid[ORDER[i]] & 0x0F];
    }
    return text;
}

Guid EspGuid() { return GuidFromText("C12A7328-F81F-11D2-BA4B-00A0C93EC93B"); }

uint8_t MbrTypeOfProbed(const std::string& type) {
    const TypeRow* row = Row(type);
    return row ? row->mbr : 0;
}

Guid GptTypeOfProbed(const std::string& type) {
    const TypeRow* row = Row(type);
    return row ? GuidFromText(row->gpt) : Guid{};
}

}  // namespace host
