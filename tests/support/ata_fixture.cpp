/*
 * Builds what the ATA tests run against and compare with: opened disk images, a clock under the
 * test's control, a disk holding two FAT pairs, and the report a scan of that disk should give.
 * WriteFatDisk and FatDiskReport describe the same disk, so a change to its positions or damage
 * needs both. PortAccesses reduces a call log to its port traffic, which compares by value.
 */
#include "ata_fixture.h"

#include <iomanip>
#include <memory>
#include <stdexcept>

#include "error_print.h"

namespace ata_testing {

using testing_support::FatSector;
using testing_support::FilledSector;
using testing_support::Lines;

host::DiskStack OpenImage(const std::string& path) {
    host::DiskStack storage;
    host::StorageError error;
    if (!storage.Open(path, 0, error)) throw std::runtime_error(host::StorageErrorText(error));
    return storage;
}

std::ostream& operator<<(std::ostream& out, const PortAccess& a) {
    return out << a.kind << ' ' << std::hex << a.port << '=' << a.value << std::dec;
}

std::vector<PortAccess> PortAccesses(const host::CallLog& log) {
    std::vector<PortAccess> out;
    for (const host::LoggedCall& c : log.calls) {
        switch (c.kind) {
            case host::LoggedCall::Kind::PortIn8: out.push_back({'i', c.port, c.value}); break;
            case host::LoggedCall::Kind::PortOut8: out.push_back({'o', c.port, c.value}); break;
            case host::LoggedCall::Kind::PortIn16: out.push_back({'w', c.port, c.value}); break;
            // Interrupts are dropped; the port accesses keep the order of the log.
            case host::LoggedCall::Kind::Interrupt: break;
        }
    }
    return out;
}

host::VirtualClock& AtaPcTest::UseVirtualClock(uint32_t start, uint32_t readsPerTick) {
    auto clock = std::make_unique<host::VirtualClock>(start, readsPerTick);
    // Taken before the move and still good after it, because moving the unique_ptr hands over the
    // same heap object.
    host::VirtualClock& installed = *clock;
    pc.SetClock(std::move(clock));
    return installed;
}

namespace {

// `size` sectors from `start` and their copy right behind them.
void WriteFatPair(const testing_support::TempImage& image, uint64_t start, uint16_t size, uint16_t seed) {
    for (uint16_t k = 0; k < size; ++k) {
        const auto sector = FatSector(static_cast<uint16_t>(seed + 256 * k), k == 0);
        image.Write(start + k, sector);
        image.Write(start + size + k, sector);
    }
}

}  // namespace

void WriteFatDisk(const testing_support::TempImage& image) {
    const uint64_t first = 2 * 1008 + 1;  // 2/0/2
    WriteFatPair(image, first, 12, 100);
    // The damage must follow the pair, which would overwrite it. The pair opens at 2017, so this
    // hits sector 5 of the first copy and the next line sector 8 of the second, leaving 10 of 12
    // good.
    image.Write(first + 5, FilledSector(0xF6));
    image.Write(first + 12 + 8, FilledSector(0x11));
    WriteFatPair(image, 10 * 1008 + 63 + 32, 9, 7000);  // 10/1/33
}

std::string FatDiskReport(const std::string& diskLine, const std::string& osLine) {
    return testing_support::Banner() + testing_support::Header(osLine, diskLine) +
           Lines({
               "---Start CHS   --Size   --Good   Repairable   ---Bad",
               "    2   0  2       12       10            1        1",
               "   10   1 33        9        9            0        0",
           });
}

}  // namespace ata_testing
