// The values of the machine options and of the command words: versions, geometries,
// offsets, ATA positions, and the disk a command word names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/cli/options/parsed_options.h"

namespace host {

// "X.YY": major 0 to 255, a minor of two or three digits, 0 to 255.
bool ParseVersion(const std::string& text, Version& version);
// "C/H/S": 1 or more cylinders, 1 to 256 heads, 0 to 63 sectors.
bool ParseChs(const std::string& text, BiosGeometry& geometry);

// "N" sectors, or "N" with B, K, M, G or T for bytes (a whole number of 512-byte sectors).
bool ParseOffset(const std::string& text, uint64_t& sectors);

// "LBA:cluster=N[,root=M][,start=S]": N a power of two 1 to 128, M a multiple of 16 up to
// 4,096, S before LBA.
bool ParseSettledGeometry(const std::string& text, SettledGeometry& settled);

// "POS=PATH", POS one of PM, PS, SM, SS.
bool ParseAtaOption(const std::string& text, AtaOption& option);

// The disk a command word names as the program reads it: BIOS disk 1 to 4, or an ATA
// position (IDE is PM); none for any other word. Upper or lower case alike.
struct DiskArgument {
    enum class Kind { None, Bios, Ata } kind = Kind::None;
    int biosNumber = 0;  // 1 to 4
    AtaPosition position = AtaPosition::PM;
    std::string name;    // the word upper-cased, IDE as PM
};
DiskArgument ParseDiskArgument(const std::string& word);

}  // namespace host
