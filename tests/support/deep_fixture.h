// What the deep scan's tests share: the tools that make real disks, and the scan's table
// as the report prints it.
#pragma once

#include <cstdint>
#include <string>

#include "host/pc/bios_disk_services.h"

namespace deep_testing {

constexpr uint64_t MIB = 2048;  // sectors

// Whether mkfs.fat, mcopy and sfdisk are there.
bool HaveTools();
// Runs a shell command; a test assertion fails when it does not exit 0.
void Shell(const std::string& command);

extern const std::string HEADING;
// The table row of a FAT found at `lba` over geometry `g`; the pairs not good nor repairable are bad.
std::string Row(const host::BiosGeometry& g, uint64_t lba, uint32_t size, uint32_t good, uint32_t repairable);
// What follows the header's closing empty line.
std::string ScanPart(const std::string& output);

}  // namespace deep_testing
