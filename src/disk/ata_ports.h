// The task-file registers of the two ATA channels and the primitives the direct ATA
// operations are built from. Every status read is a step of the watchdog.
#pragma once

#include <stdint.h>

#include "disk/drive_params.h"

// Offsets from the channel's base port.
constexpr uint16_t ATA_DATA = 0;           // 16-bit data, read
constexpr uint16_t ATA_ERROR = 1;          // error register, read
constexpr uint16_t ATA_SECTOR_COUNT = 2;
constexpr uint16_t ATA_SECTOR_NUMBER = 3;  // or LBA bits 0-7
constexpr uint16_t ATA_CYLINDER_LOW = 4;   // or LBA bits 8-15
constexpr uint16_t ATA_CYLINDER_HIGH = 5;  // or LBA bits 16-23
constexpr uint16_t ATA_DEVICE_HEAD = 6;
constexpr uint16_t ATA_STATUS = 7;         // status on read, command on write
constexpr uint16_t ATA_COMMAND = 7;

constexpr uint16_t PRIMARY_BASE = 0x1F0;
constexpr uint16_t SECONDARY_BASE = 0x170;
constexpr uint8_t SLAVE_SELECT = 0x10;

constexpr uint8_t STATUS_BSY = 0x80;
constexpr uint8_t STATUS_DRQ = 0x08;
constexpr uint8_t STATUS_ERR = 0x01;
constexpr uint8_t STATUS_NO_DEVICE = 0xFF;  // what a channel without controller or device reads

// Bad block, uncorrectable data, aborted command, track 0 and address mark not found:
// the error register bits that make an operation fail.
constexpr uint8_t ERROR_MASK = 0xC7;

struct AtaPorts {
    uint16_t base;
    uint8_t selectBit;  // 0 master, 10h slave
};

// DriveCode 1 and 2: primary channel, 3 and 4: secondary; 2 and 4 are the slaves.
AtaPorts PortsFor(DriveCode code);

uint16_t ReadPortWord(uint16_t port);

// One read of the status register, then one step of the watchdog.
uint8_t ReadStatus(const AtaPorts& ports);
// Reads the status until BSY is clear and returns that last value.
uint8_t WaitForDrive(const AtaPorts& ports);
// Writes one byte register at once.
void PutRegister(const AtaPorts& ports, uint16_t offset, uint8_t value);
// Waits for the drive, then writes one byte register.
void WriteRegister(const AtaPorts& ports, uint16_t offset, uint8_t value);
// 0 unless `status` has ERR set; then the error register masked with ERROR_MASK.
uint8_t MaskedError(const AtaPorts& ports, uint8_t status);
