// The virtual PC's BIOS disk services driven from outside, as a DOS program would.
#include <gtest/gtest.h>

#include <cstring>

#include "host/pc/bios_disk_services.h"
#include "test_support.h"

namespace {

using host::BiosGeometry;
using platform::Registers;
using testing_support::AttachDisk;
using testing_support::FilledSector;
using testing_support::TempImage;

// Heads double until the cylinders fit in 1024: 1025 * 1008 sectors would be 1025 cylinders of 16
// heads, so 32 heads are used and 1033200 / 2016 gives 512, rounded down. At 255 heads the
// doubling ends and the cylinders are cut to 1024, so 100 GiB is only partly covered. Even an
// empty disk gets 1/1/1, never a zero.
TEST(DefaultBiosGeometry, TranslatesAsPcBiosesDo) {
    struct Case {
        uint64_t sectors;
        uint32_t c, h, s;
    };
    const Case cases[] = {
        {0, 1, 1, 1},
        {100, 1, 1, 63},
        {1008, 1, 16, 63},
        {20160, 20, 16, 63},
        {1024 * 1008, 1024, 16, 63},
        {1025 * 1008, 512, 32, 63},
        {4194304, 520, 128, 63},                 // 2 GiB
        {uint64_t{100} << 21, 1024, 255, 63},    // 100 GiB
    };
    for (const Case& c : cases) {
        const BiosGeometry g = host::DefaultBiosGeometry(c.sectors);
        EXPECT_EQ(g.cylinders, c.c) << c.sectors;
        EXPECT_EQ(g.heads, c.h) << c.sectors;
        EXPECT_EQ(g.sectors, c.s) << c.sectors;
    }
}

class VirtualBiosTest : public ::testing::Test {
protected:
    // Issues one INT 13h and returns the registers as the handler left them. With a buffer, ES:BX
    // points at its mapping; without one, BX holds the filler 1234h and ES its default, so calls
    // that transfer data must pass a buffer. DX defaults to 80h, the first hard disk.
    Registers Call(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0x80, void* buffer = nullptr) {
        Registers r;
        r.ax = ax;
        r.cx = cx;
        r.dx = dx;
        r.bx = 0x1234;
        if (buffer != nullptr) {
            const platform::FarPointer p = pc.Memory().Map(buffer);
            r.es = p.segment;
            r.bx = p.offset;
        }
        pc.Interrupt(0x13, r);
        return r;
    }
    host::VirtualPc pc;
};

TEST_F(VirtualBiosTest, Function08hReportsTheTranslatedGeometry) {
    // 409600 / 1008 gives 406 whole cylinders; the 352 sectors left over count in SectorCount but
    // not in the geometry.
    TempImage image(409600, 100);  // 200 MiB and a partial sector, which is ignored
    AttachDisk(pc, image.Path());
    EXPECT_EQ(pc.Bios().Disks()[0].storage.SectorCount(), 409600u);
    const Registers r = Call(0x0800);
    EXPECT_FALSE(platform::CarrySet(r));
    EXPECT_EQ(r.ax, 0x0000);
    EXPECT_EQ(r.cx, 0x957F);  // highest cylinder 405 = 195h: CH 95h, CL bits 7-6 = 01, 63 sectors
    EXPECT_EQ(r.dx, 0x0F01);  // highest head 15, one disk
}

TEST_F(VirtualBiosTest, ErrorsSetCarryAndAStatus) {
    // 2016 sectors make 2 cylinders of 16 heads and 63 sectors, so cylinder 2 and head 16 are the
    // first values out of range.
    TempImage image(2016);
    image.Write(5, FilledSector(0x5A));
    AttachDisk(pc, image.Path(), std::nullopt, false).faults.unreadable = {7};
    uint8_t buffer[4 * 512] = {};
    struct Case {
        const char* name;
        uint16_t ax, cx, dx;
        uint8_t status;
    };
    // CX packs the cylinder's low byte in CH and the sector, counted from 1, in CL's low six bits;
    // DH is the head. So CX 0201h is cylinder 2, sector 1, and CX 0006h is sector 6, which is
    // image sector 5.
    const Case cases[] = {
        {"read of cylinder 0, head 0, sector 6", 0x0201, 0x0006, 0x0080, 0x00},
        {"sector 0", 0x0201, 0x0000, 0x0080, 0x01},
        {"the last sector of a track", 0x0201, 0x003F, 0x0080, 0x00},
        {"head beyond the geometry", 0x0201, 0x0001, 0x1080, 0x01},
        {"cylinder beyond the geometry", 0x0201, 0x0201, 0x0080, 0x01},
        {"no sectors", 0x0200, 0x0001, 0x0080, 0x01},
        {"an unreadable sector among four", 0x0204, 0x0006, 0x0080, 0x10},
        {"no such disk", 0x0201, 0x0001, 0x0081, 0x01},
        {"write to a disk opened for reading", 0x0301, 0x0001, 0x0080, 0x03},
        {"EDD check on a disk without EDD", 0x4100, 0x0000, 0x0080, 0x01},
        {"unknown function", 0x0500, 0x0000, 0x0080, 0x01},
    };
    for (const Case& c : cases) {
        const Registers r = Call(c.ax, c.cx, c.dx, buffer);
        EXPECT_EQ(platform::High(r.ax), c.status) << c.name;
        EXPECT_EQ(platform::CarrySet(r), c.status != 0) << c.name;
    }
    // The cases above share this buffer, so sector 6 is read once more to tie the byte check to a
    // known call.
    Call(0x0201, 0x0006, 0x0080, buffer);
    EXPECT_EQ(buffer[0], 0x5A);
    // Sectors 5 to 8 are asked for and 7 is unreadable, so AL must count 5 and 6 although the call
    // fails.
    const Registers partial = Call(0x0204, 0x0006, 0x0080, buffer);
    EXPECT_EQ(platform::Low(partial.ax), 2) << "the sectors before the unreadable one were read";
}

TEST_F(VirtualBiosTest, EddParametersDescribeTheWholeDisk) {
    TempImage image(uint64_t{100} << 21);
    AttachDisk(pc, image.Path());
    // Registers are filled by hand because Call would put 1234h in BX, where the EDD check needs
    // 55AAh.
    Registers check;
    check.ax = 0x4100;
    check.bx = 0x55AA;
    check.dx = 0x80;
    pc.Interrupt(0x13, check);
    EXPECT_FALSE(platform::CarrySet(check));
    EXPECT_EQ(check.bx, 0xAA55);
    EXPECT_EQ(check.cx & 1, 1) << "packet access is offered";

    // The first word tells the BIOS how much room the caller has, here 30 bytes. The result goes
    // to DS:SI, not ES:BX.
    uint8_t buffer[30] = {30, 0};
    Registers r;
    r.ax = 0x4800;
    r.dx = 0x80;
    const platform::FarPointer p = pc.Memory().Map(buffer);
    r.ds = p.segment;
    r.si = p.offset;
    pc.Interrupt(0x13, r);
    ASSERT_FALSE(platform::CarrySet(r));
    uint32_t cylinders = 0, heads = 0, sectors = 0;
    uint64_t total = 0;
    std::memcpy(&cylinders, buffer + 4, 4);
    std::memcpy(&heads, buffer + 8, 4);
    std::memcpy(&sectors, buffer + 12, 4);
    std::memcpy(&total, buffer + 16, 8);
    // 209715200 / 16065 is 13054 cylinders: unlike the translated geometry, this count is not cut
    // to 1024.
    EXPECT_EQ(cylinders, (uint64_t{100} << 21) / (255 * 63));
    EXPECT_EQ(heads, 255u);
    EXPECT_EQ(sectors, 63u);
    EXPECT_EQ(total, uint64_t{100} << 21);
    EXPECT_EQ(buffer[24] | buffer[25] << 8, 512);
}

}  // namespace
