#include "host/pc/ata_controller.h"

namespace host {

namespace {

constexpr uint8_t FLOATING_BYTE = 0xFF;
constexpr uint8_t DEV_BIT = 0x10;

struct PositionName {
    const char* text;
    AtaPosition position;
};

constexpr PositionName POSITION_NAMES[] = {
    {"PM", AtaPosition::PM}, {"PS", AtaPosition::PS}, {"SM", AtaPosition::SM}, {"SS", AtaPosition::SS}};

size_t ChannelIndex(AtaPosition p) { return p == AtaPosition::PM || p == AtaPosition::PS ? 0 : 1; }
size_t DeviceIndex(AtaPosition p) { return p == AtaPosition::PS || p == AtaPosition::SS ? 1 : 0; }

}  // namespace

bool ParseAtaPosition(const std::string& text, AtaPosition& position) {
    for (const PositionName& name : POSITION_NAMES) {
        if (text == name.text) {
            position = name.position;
            return true;
        }
    }
    return false;
}

// The data register is 16 bits wide; a byte read of it gets nothing.
uint8_t AtaChannel::In8(uint16_t port) {
    const uint16_t offset = static_cast<uint16_t>(port - base_);
    if (offset == ATA_REG_DATA || (!drives[0] && !drives[1])) return FLOATING_BYTE;
    if (AtaDrive* drive = Selected()) return drive->ReadRegister(offset);
    return ReadAbsent(offset);
}

// The selected position has no drive, the other one has.
uint8_t AtaChannel::ReadAbsent(uint16_t offset) const {
    if (offset == ATA_REG_STATUS && selected_ == 1) return 0x00;  // the master answers for its slave
    return absent_[selected_].Read(offset);
}

// A missing slave ignores the command; a missing master beside a slave aborts it.
void AtaChannel::CommandAbsent() {
    if (selected_ == 1 || !drives[1]) return;
    absent_[0].status = ATA_DRDY | ATA_ERR;
    absent_[0].error = ATA_ERROR_ABRT;
}

// No command modelled writes data, so writes to the data register go nowhere.
void AtaChannel::Out8(uint16_t port, uint8_t value) {
    const uint16_t offset = static_cast<uint16_t>(port - base_);
    if (offset == ATA_REG_DATA) return;
    if (offset == ATA_REG_STATUS) {
        if (AtaDrive* drive = Selected())
            drive->WriteRegister(offset, value);
        else
            CommandAbsent();
        return;
    }
    if (offset == ATA_REG_DEVICE) selected_ = (value & DEV_BIT) != 0 ? 1 : 0;
    for (size_t i = 0; i < drives.size(); ++i) {
        if (drives[i])
            drives[i]->WriteRegister(offset, value);
        else
            absent_[i].Write(offset, value);
    }
}

// The other registers are 8 bits wide: a word read finds the high byte undriven.
uint16_t AtaChannel::In16(uint16_t port) {
    const uint16_t offset = static_cast<uint16_t>(port - base_);
    if (offset != ATA_REG_DATA) return static_cast<uint16_t>(FLOATING_BYTE << 8 | In8(port));
    AtaDrive* drive = Selected();
    return drive == nullptr ? ATA_NO_DATA : drive->ReadData();
}

AtaDrive& AtaController::Attach(AtaPosition position, DiskStack storage) {
    const std::string serial = "QV" + std::to_string(1000 + static_cast<int>(position));
    auto& slot = channels_[ChannelIndex(position)].drives[DeviceIndex(position)];
    slot = std::make_unique<AtaDrive>(std::move(storage), serial, ticks_);
    return *slot;
}

AtaDrive* AtaController::Drive(AtaPosition position) {
    return channels_[ChannelIndex(position)].drives[DeviceIndex(position)].get();
}

bool AtaController::Claims(uint16_t port) const { return channels_[0].Claims(port) || channels_[1].Claims(port); }

AtaChannel& AtaController::ChannelOf(uint16_t port) { return channels_[0].Claims(port) ? channels_[0] : channels_[1]; }

uint8_t AtaController::In8(uint16_t port) { return ChannelOf(port).In8(port); }
void AtaController::Out8(uint16_t port, uint8_t value) { ChannelOf(port).Out8(port, value); }
uint16_t AtaController::In16(uint16_t port) { return ChannelOf(port).In16(port); }

AtaController& InstallAtaController(VirtualPc& pc) {
    auto controller = std::make_unique<AtaController>([&pc] { return pc.GetClock().Ticks(); });
    AtaController& installed = *controller;
    pc.AddPortDevice(std::move(controller));
    return installed;
}

}  // namespace host
