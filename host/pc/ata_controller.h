// The virtual PC's ATA controller: the primary channel at 1F0h-1F7h and the secondary
// at 170h-177h, each with a master and a slave position. This is the port binding;
// the drives themselves are modelled in ata_drive.h.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "host/pc/ata_drive.h"
#include "host/pc/port_device.h"
#include "host/pc/virtual_pc.h"

namespace host {

constexpr uint16_t ATA_PRIMARY_BASE = 0x1F0;
constexpr uint16_t ATA_SECONDARY_BASE = 0x170;

enum class AtaPosition { PM, PS, SM, SS };  // primary/secondary master/slave

// "PM", "PS", "SM" or "SS".
bool ParseAtaPosition(const std::string& text, AtaPosition& position);

// The eight task-file ports of one channel. Task-file writes reach both positions, as on
// the cable; the device register's DEV bit chooses which one answers reads and takes
// commands. A channel without drives reads FFh on every port. Beside a master, a missing
// slave reads status 00h and ignores commands; beside a slave, a missing master reads
// its own status and aborts every command.
class AtaChannel {
public:
    explicit AtaChannel(uint16_t base) : base_(base) {}

    bool Claims(uint16_t port) const { return port >= base_ && port < base_ + 8; }
    uint8_t In8(uint16_t port);
    void Out8(uint16_t port, uint8_t value);
    uint16_t In16(uint16_t port);

    std::array<std::unique_ptr<AtaDrive>, 2> drives;  // master, slave

private:
    AtaDrive* Selected() const { return drives[selected_].get(); }

    uint8_t ReadAbsent(uint16_t offset) const;
    void CommandAbsent();

    uint16_t base_;
    size_t selected_ = 0;
    // The registers of a missing position beside a drive, as QEMU's IDE model shows them:
    // task-file writes latch into them, and after power-on they hold the diagnostic code
    // and the signature of no device (cylinder FFFFh).
    std::array<TaskFileRegisters, 2> absent_{
        TaskFileRegisters{0x01, 0x01, 0x01, 0xFF, 0xFF, 0x00, ATA_DRDY | ATA_DSC},
        TaskFileRegisters{0x00, 0x01, 0x01, 0xFF, 0xFF, 0x00, ATA_DRDY | ATA_DSC},
    };
};

class AtaController : public PortDevice {
public:
    explicit AtaController(TickSource ticks) : ticks_(std::move(ticks)) {}

    // Puts a drive backed by `storage` at `position`, replacing one that was there.
    AtaDrive& Attach(AtaPosition position, DiskStack storage);
    AtaDrive* Drive(AtaPosition position);

    bool Claims(uint16_t port) const override;
    uint8_t In8(uint16_t port) override;
    void Out8(uint16_t port, uint8_t value) override;
    uint16_t In16(uint16_t port) override;

private:
    AtaChannel& ChannelOf(uint16_t port);

    TickSource ticks_;
    std::array<AtaChannel, 2> channels_{AtaChannel(ATA_PRIMARY_BASE), AtaChannel(ATA_SECONDARY_BASE)};
};

// Puts an ATA controller, without drives, on the ports of `pc`, which owns it; its drives
// measure busy time on the PC's clock.
AtaController& InstallAtaController(VirtualPc& pc);

}  // namespace host
