/*
 * Transfers sectors through int 13h in one of two ways, picked by params.biosExtensions. With the
 * extensions, the linear sector number goes into a packet. Without them, BiosChsFor first asks the
 * BIOS for its geometry and splits the number over that, because functions 02h and 03h address
 * sectors by the BIOS's own cylinders and heads. Either way the carry flag after the call decides
 * the result.
 */
#include "disk/bios_disk.h"

#include "base/interrupt_vectors.h"
#include "platform/platform.h"

namespace {

int16_t ResultOf(const platform::Registers& r) {
    return platform::CarrySet(r) ? FLAG_FALSE : FLAG_TRUE;
}

// Functions 42h and 43h: the packet points at the caller's buffer itself.
int16_t ExtendedTransfer(uint8_t function, uint8_t* buffer, const DriveParams& params, Lba lba,
                         uint16_t count) {
    const platform::FarPointer target = platform::ToFarPointer(buffer);
    // The packet is a local, needed only until the interrupt returns. The upper half of the sector
    // number is 0 because Lba has 32 bits.
    DiskAddressPacket packet{16, 0, count, target.offset, target.segment,
                             static_cast<uint32_t>(lba), 0};
    const platform::FarPointer request = platform::ToFarPointer(&packet);
    platform::Registers r;
    r.ax = platform::Word(function, 0);
    r.dx = static_cast<uint16_t>(static_cast<uint8_t>(params.driveCode));
    r.ds = request.segment;
    r.si = request.offset;
    platform::Interrupt(DISK_SERVICES, r);
    return ResultOf(r);
}

struct ChsRegisters {
    bool reachable = false;
    uint16_t cx = 0;
    uint16_t dx = 0;
};

// Asks function 08h for the BIOS geometry and forms CX and DX for `lba` over it.
ChsRegisters BiosChsFor(const DriveParams& params, Lba lba) {
    platform::Registers q;
    q.ax = 0x0800;
    q.dx = static_cast<uint16_t>(params.driveCode);
    platform::Interrupt(DISK_SERVICES, q);
    ChsRegisters out;
    if (platform::CarrySet(q)) return out;
    // The low byte of DX counts the hard disks: with one disk the highest code is 128, so 129 is
    // refused.
    if (params.driveCode > (platform::Low(q.dx) & 0x3F) + 127) return out;

    const int32_t biosSectors = platform::Low(q.cx) & 0x3F;
    const int32_t biosHeads = ShiftRight8(static_cast<int16_t>(q.dx)) + 1;
    // Bits 6 and 7 of CL are bits 8 and 9 of the last cylinder number; adding 1 makes it a count,
    // at most 1024.
    const int32_t biosCylinders =
        (platform::Low(q.cx) & 0xC0) * 4 + ShiftRight8(static_cast<int16_t>(q.cx)) + 1;
    if (biosSectors == 0) return out;  // no sector can be addressed over such a geometry

    const ChsAddress chs = SplitLba(lba, biosHeads, biosSectors);
    if (chs.cylinder + 1 > biosCylinders) return out;

    uint16_t cx = static_cast<uint16_t>(ShiftLeft8(static_cast<int16_t>(chs.cylinder & 0xFF)) +
                                        ShiftRight8(static_cast<int16_t>(chs.cylinder)));
    // For cylinder 291 (123h) and sector 5, the sum above is 2301h; its two low bits move to bits
    // 6 and 7, giving 2345h.
    cx = static_cast<uint16_t>((cx & 0xFF00) | ((cx & 0x03) * 64) | chs.sector);
    out.cx = cx;
    out.dx = static_cast<uint16_t>(params.driveCode + ShiftLeft8(chs.head));
    out.reachable = true;
    return out;
}

int16_t ChsTransfer(uint8_t function, uint8_t count, uint8_t* buffer, const DriveParams& params,
                    Lba lba) {
    const ChsRegisters chs = BiosChsFor(params, lba);
    if (!chs.reachable) return FLAG_FALSE;
    const platform::FarPointer target = platform::ToFarPointer(buffer);
    platform::Registers r;
    r.ax = platform::Word(function, count);
    r.cx = chs.cx;
    r.dx = chs.dx;
    r.es = target.segment;
    r.bx = target.offset;
    platform::Interrupt(DISK_SERVICES, r);
    return ResultOf(r);
}

}  // namespace

int16_t BiosReadSectors(uint8_t* buffer, uint16_t bufferLength, const DriveParams& params, Lba lba,
                        uint16_t count) {
    // Multiplied in 32 bits: 128 sectors make 65536, which no 16-bit length equals, so at most 127
    // pass.
    if (bufferLength != static_cast<uint32_t>(count) * SECTOR_SIZE) return FLAG_FALSE;
    if (params.driveCode < FIRST_BIOS_DRIVE) return FLAG_FALSE;
    // Subtracting avoids an overflow of lba + count; with 1000 sectors and a count of 8, the last
    // start is 992.
    if (lba > TotalSectors(params) - count) return FLAG_FALSE;
    if (params.biosExtensions != FLAG_FALSE) return ExtendedTransfer(0x42, buffer, params, lba, count);
    return ChsTransfer(0x02, static_cast<uint8_t>(count), buffer, params, lba);
}

int16_t BiosTransferSector(uint8_t* buffer, const DriveParams& params, Lba lba, int16_t write) {
    if (params.biosExtensions != FLAG_FALSE)
        return ExtendedTransfer(write != 0 ? 0x43 : 0x42, buffer, params, lba, 1);
    return ChsTransfer(write != 0 ? 0x03 : 0x02, 1, buffer, params, lba);
}
