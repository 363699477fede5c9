// Fixtures of the ATA tests: a virtual PC with an ATA controller, its port accesses as
// the call log holds them, and a disk with two FATs at candidate positions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/pc/ata_controller.h"
#include "test_support.h"

namespace ata_testing {

host::DiskStack OpenImage(const std::string& path);

// One port access: 'i' byte input, 'o' byte output, 'w' word input.
struct PortAccess {
    char kind;
    uint16_t port;
    uint16_t value;
    bool operator==(const PortAccess&) const = default;
};
std::ostream& operator<<(std::ostream& out, const PortAccess& a);

std::vector<PortAccess> PortAccesses(const host::CallLog& log);

// A virtual PC with an ATA controller and no drives, current while the test runs.
class AtaPcTest : public ::testing::Test {
protected:
    void SetUp() override { host::VirtualPc::SetCurrent(&pc); }
    void TearDown() override { host::VirtualPc::SetCurrent(nullptr); }

    host::AtaDrive& Attach(host::AtaPosition position, const testing_support::TempImage& image) {
        return ata.Attach(position, OpenImage(image.Path()));
    }
    // Replaces the PC's clock by a virtual one that moves on one tick after every
    // `readsPerTick` reads, or only by hand when that is 0.
    host::VirtualClock& UseVirtualClock(uint32_t start = 0, uint32_t readsPerTick = 0);

    host::VirtualPc pc;
    host::AtaController& ata = host::InstallAtaController(pc);
};

// 30 cylinders of 16 heads and 63 sectors: the default ATA and BIOS geometry of its size.
constexpr uint64_t FAT_DISK_SECTORS = 30 * 1008;

// A disk with two FATs at candidate positions: one at 2/0/2 of 12 sectors with one
// sector filled by fdisk and one differing in the second copy, one at 10/1/33 of 9
// good sectors. Sector k of the disk outside the FATs is zero.
void WriteFatDisk(const testing_support::TempImage& image);

constexpr char PLAIN_OS_LINE[] = "OS:  DOS 0.00      MB: 15 ";

// The report of a scan of that disk, with `diskLine` and `osLine` in the header.
std::string FatDiskReport(const std::string& diskLine, const std::string& osLine = PLAIN_OS_LINE);

}  // namespace ata_testing
