// The virtual ATA controller driven from outside through its ports, as a host driver
// would: power-on registers, IDENTIFY DEVICE data, READ SECTORS in both addressing
// modes, errors, busy time on the PC clock, the guarded data port, empty positions.
#include <gtest/gtest.h>

#include <string>

#include "ata_fixture.h"

namespace {

using host::AtaPosition;
using testing_support::FatSector;
using testing_support::Sector;
using testing_support::TempImage;

// Base ports of the primary and secondary channel. Data lies at offset 0, error at 1, sector count
// at 2, sector number at 3, the cylinder bytes at 4 and 5, device at 6, status and command at 7.
// Master and slave share a base and are told apart by bit 4 of the device register.
constexpr uint16_t PM = 0x1F0;
constexpr uint16_t SM = 0x170;

// Gives the tests port-level access to a virtual PC, so that they see what a host driver would. A
// test attaches its images first, then issues commands and reads status and data through these
// helpers.
class AtaDeviceTest : public ata_testing::AtaPcTest {
protected:
    uint8_t In(uint16_t port) { return pc.PortIn8(port); }
    void Out(uint16_t port, uint8_t value) { pc.PortOut8(port, value); }
    uint16_t Data(uint16_t base) { return pc.PortIn16(base); }

    // The device register goes first to select the position, and the command register last,
    // because writing it starts the command with the values already set. In LBA mode, device bit
    // 6, the sector and cylinder bytes carry address bits 0 to 23 and the low four device bits the
    // rest.
    void Command(uint16_t base, uint8_t device, uint8_t count, uint8_t sector, uint8_t cylLow, uint8_t cylHigh,
                 uint8_t command) {
        Out(base + 6, device);
        Out(base + 2, count);
        Out(base + 3, sector);
        Out(base + 4, cylLow);
        Out(base + 5, cylHigh);
        Out(base + 7, command);
    }
    // Takes one sector as 256 words, low byte first. It does not look at the status, so a caller
    // that cares whether data is offered must check that itself.
    Sector ReadBlock(uint16_t base) {
        Sector s{};
        for (size_t i = 0; i < 256; ++i) {
            const uint16_t w = Data(base);
            s[2 * i] = static_cast<uint8_t>(w & 0xFF);
            s[2 * i + 1] = static_cast<uint8_t>(w >> 8);
        }
        return s;
    }
    std::array<uint16_t, 256> Identify(uint16_t base, uint8_t device) {
        Command(base, device, 0, 0, 0, 0, 0xEC);
        // 58h is ready (40h), seek complete (10h) and data request (08h); once the 256th word is
        // taken the data request drops and 50h remains.
        EXPECT_EQ(In(base + 7), 0x58);
        std::array<uint16_t, 256> words{};
        for (uint16_t& w : words) w = Data(base);
        EXPECT_EQ(In(base + 7), 0x50);
        return words;
    }

    // 30 cylinders of 16 heads and 63 sectors, 1008 sectors each, so the last sector is 30239.
    TempImage image{30240};
};

// Characters of an ATA string, the first of each pair in the high byte.
std::string AtaString(const std::array<uint16_t, 256>& words, size_t first, size_t count) {
    // The count is in words, two characters each; padding spaces are kept, so expected strings
    // must include them.
    std::string s;
    for (size_t i = first; i < first + count; ++i) {
        s += static_cast<char>(words[i] >> 8);
        s += static_cast<char>(words[i] & 0xFF);
    }
    return s;
}

TEST_F(AtaDeviceTest, PowerOnRegistersAndEmptyPositions) {
    Attach(AtaPosition::PM, image);
    // Count 1, sector 1 and cylinder 0 are the signature an ATA disk leaves after a reset; error
    // 01h means its diagnostics passed.
    const uint8_t expected[] = {0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x50};  // error .. status
    for (uint16_t offset = 1; offset <= 7; ++offset) EXPECT_EQ(In(PM + offset), expected[offset - 1]) << offset;
    EXPECT_EQ(In(PM), 0xFF) << "the data register has no byte access";
    EXPECT_EQ(Data(PM), 0xFFFF) << "no transfer: no data";
    EXPECT_EQ(pc.PortIn16(PM + 7), 0xFF50) << "a word read of a byte register";

    for (uint16_t offset = 0; offset <= 7; ++offset) EXPECT_EQ(In(SM + offset), 0xFF) << "empty channel " << offset;
    EXPECT_EQ(Data(SM), 0xFFFF);
}

// What QEMU's IDE model reads after a reset for a position without a drive beside one
// with a drive: the signature of no device (cylinder FFFFh); a missing slave's status
// is 00h, a missing master's its own, 50h.
TEST_F(AtaDeviceTest, MissingPositionsBesideADrive) {
    struct Case {
        const char* name;
        AtaPosition present;
        uint16_t base;
        uint8_t selectAbsent;
        uint8_t registers[7];  // error .. status
    };
    const Case cases[] = {
        {"a slave missing beside its master", AtaPosition::PM, PM, 0x10, {0x00, 0x01, 0x01, 0xFF, 0xFF, 0x10, 0x00}},
        {"a master missing beside its slave", AtaPosition::SS, SM, 0x00, {0x01, 0x01, 0x01, 0xFF, 0xFF, 0x00, 0x50}},
    };
    for (const Case& c : cases) {
        // A new PC for each case, so that a drive attached for one does not sit beside the next.
        host::VirtualPc fresh;
        host::AtaController& controller = host::InstallAtaController(fresh);
        controller.Attach(c.present, ata_testing::OpenImage(image.Path()));
        fresh.PortOut8(c.base + 6, c.selectAbsent);
        for (uint16_t offset = 1; offset <= 7; ++offset)
            EXPECT_EQ(fresh.PortIn8(c.base + offset), c.registers[offset - 1]) << c.name << " " << offset;
        fresh.PortOut8(c.base + 3, 0x42);  // reaches both positions
        EXPECT_EQ(fresh.PortIn8(c.base + 3), 0x42) << c.name;
        // Flipping bit 4 moves from the missing position to the drive: 10h becomes 00h and 00h
        // becomes 10h.
        fresh.PortOut8(c.base + 6, static_cast<uint8_t>(c.selectAbsent ^ 0x10));
        EXPECT_EQ(fresh.PortIn8(c.base + 3), 0x42) << c.name;
        EXPECT_EQ(fresh.PortIn8(c.base + 7), 0x50) << c.name << ": the drive";
    }
}

// A command to a missing slave is ignored; one to a missing master beside a slave is
// aborted. Neither offers data.
TEST_F(AtaDeviceTest, CommandsToMissingPositions) {
    Attach(AtaPosition::PM, image);
    Command(PM, 0x10, 0, 0, 0, 0, 0xEC);
    EXPECT_EQ(In(PM + 7), 0x00);
    EXPECT_EQ(In(PM + 1), 0x00);
    EXPECT_EQ(Data(PM), 0xFFFF);
    Out(PM + 6, 0x00);
    EXPECT_EQ(In(PM + 7), 0x50) << "the master took no command";

    Attach(AtaPosition::SS, image);
    Command(SM, 0x00, 0, 0, 0, 0, 0xEC);
    // 41h is ready plus error, without a data request.
    EXPECT_EQ(In(SM + 7), 0x41);
    EXPECT_EQ(In(SM + 1), 0x04) << "aborted";
    EXPECT_EQ(Data(SM), 0xFFFF);
    Out(SM + 6, 0x10);
    EXPECT_EQ(In(SM + 7), 0x50) << "the slave took no command";
    EXPECT_EQ(Identify(SM, 0x10)[1], 30) << "the slave answers its own";
}

TEST_F(AtaDeviceTest, IdentifyDataDescribeTheImage) {
    struct Case {
        uint64_t sectors;
        uint16_t cylinders;
        uint32_t chsSectors, capacity;
    };
    // Cylinders are whole groups of 1008 sectors, capped at 16383: 31247 sectors still give 30 and
    // 1000 give 0, while the LBA capacity keeps the full count. That capacity is itself capped at
    // 0FFFFFFFh, the largest value 28 bits can hold.
    const Case cases[] = {
        {30240, 30, 30240, 30240},
        {30240 + 1007, 30, 30240, 31247},
        {1000, 0, 0, 1000},
        {41943040, 16383, 16514064, 41943040},  // 20 GiB
        {(uint64_t{1} << 28) + 5, 16383, 16514064, 0x0FFFFFFF},
    };
    for (const Case& c : cases) {
        TempImage disk(c.sectors);
        Attach(AtaPosition::SM, disk);
        const auto w = Identify(SM, 0x00);
        EXPECT_EQ(w[0], 0x0040) << c.sectors;
        EXPECT_EQ(w[1], c.cylinders) << c.sectors;
        EXPECT_EQ(w[3], 16) << c.sectors;
        EXPECT_EQ(w[6], 63) << c.sectors;
        EXPECT_EQ(w[49] & 0x0200, 0x0200) << "LBA supported";
        EXPECT_EQ(w[53] & 1, 1) << "words 54 to 58 valid";
        EXPECT_EQ(w[54], c.cylinders) << c.sectors;
        EXPECT_EQ(w[55], 16) << c.sectors;
        EXPECT_EQ(w[56], 63) << c.sectors;
        // 32-bit values are stored low word first.
        EXPECT_EQ(w[57] | uint32_t{w[58]} << 16, c.chsSectors) << c.sectors;
        EXPECT_EQ(w[60] | uint32_t{w[61]} << 16, c.capacity) << c.sectors;
        EXPECT_EQ(AtaString(w, 27, 20), "QUORVAN VIRTUAL ATA DISK                ");
        EXPECT_EQ(AtaString(w, 10, 10), "QV1002              ");
        EXPECT_EQ(AtaString(w, 23, 4), "1.22    ");
    }
}

TEST_F(AtaDeviceTest, ReadSectorsInLbaAndChsMode) {
    // Sectors at track, cylinder and disk edges get contents made from their own number, so that
    // an addressing error by one shows up.
    for (uint64_t lba : {0u, 62u, 63u, 1007u, 1008u, 30239u}) image.Write(lba, FatSector(static_cast<uint16_t>(lba), false));
    Attach(AtaPosition::PM, image);
    struct Case {
        const char* name;
        uint8_t device, sector, cylLow, cylHigh;
        uint64_t lba;
    };
    // E0h selects LBA mode on the master and A0h CHS mode, with the head in the low four bits.
    // 30239 is 761Fh, hence sector byte 1Fh and cylinder low byte 76h; in CHS it is (29 × 16 + 15)
    // × 63 + 62.
    const Case cases[] = {
        {"LBA 0", 0xE0, 0, 0, 0, 0},
        {"LBA 30239", 0xE0, 0x1F, 0x76, 0, 30239},
        {"CHS 0/0/1", 0xA0, 1, 0, 0, 0},
        {"CHS 0/0/63", 0xA0, 63, 0, 0, 62},
        {"CHS 0/1/1", 0xA1, 1, 0, 0, 63},
        {"CHS 0/15/63", 0xAF, 63, 0, 0, 1007},
        {"CHS 1/0/1", 0xA0, 1, 1, 0, 1008},
        {"CHS 29/15/63", 0xAF, 63, 29, 0, 30239},
    };
    for (const Case& c : cases) {
        Command(PM, c.device, 1, c.sector, c.cylLow, c.cylHigh, 0x21);
        EXPECT_EQ(In(PM + 7), 0x58) << c.name;
        EXPECT_EQ(ReadBlock(PM), image.Read(c.lba)) << c.name;
        EXPECT_EQ(In(PM + 7), 0x50) << c.name;
        EXPECT_EQ(Data(PM), 0xFFFF) << c.name << ": after the block";
    }
}

TEST_F(AtaDeviceTest, SeveralSectorsOneBlockEach) {
    for (uint64_t lba = 0; lba < 256; ++lba) image.Write(lba, FatSector(static_cast<uint16_t>(lba), false));
    Attach(AtaPosition::PM, image);
    Command(PM, 0x40, 2, 7, 0, 0, 0x20);  // LBA bit alone
    EXPECT_EQ(ReadBlock(PM), image.Read(7));
    // The data request stays up between blocks and drops only after the last one.
    EXPECT_EQ(In(PM + 7), 0x58);
    EXPECT_EQ(ReadBlock(PM), image.Read(8));
    EXPECT_EQ(In(PM + 7), 0x50);

    Command(PM, 0xE0, 0, 0, 0, 0, 0x20);  // count 0: 256 sectors
    // Stops at the first mismatch, since the blocks after it would probably be out of step too.
    for (uint64_t lba = 0; lba < 256; ++lba) ASSERT_EQ(ReadBlock(PM), image.Read(lba)) << lba;
    EXPECT_EQ(In(PM + 7), 0x50);

    Command(PM, 0xE0, 2, 0x1F, 0x76, 0, 0x21);  // the last sector, then past the end
    EXPECT_EQ(ReadBlock(PM), image.Read(30239));
    // The good sector is delivered first; the error (51h, with 10h for an address not found) shows
    // once its block has been taken.
    EXPECT_EQ(In(PM + 7), 0x51);
    EXPECT_EQ(In(PM + 1), 0x10);
}

TEST_F(AtaDeviceTest, ErrorsEndTheCommandWithAnErrorRegister) {
    host::AtaDrive& drive = Attach(AtaPosition::PM, image);
    drive.faults.unreadable = {5};
    struct Case {
        const char* name;
        uint8_t device, sector, cylLow, cylHigh, command, error;
    };
    // Error 10h is an address not found, 40h unreadable data and 04h an aborted command. The
    // cylinder and LBA cases use the first value past the end: cylinder 30 of 0 to 29, and 7620h,
    // which is 30240.
    const Case cases[] = {
        {"CHS sector 0", 0xA0, 0, 0, 0, 0x21, 0x10},
        {"CHS sector 64", 0xA0, 64, 0, 0, 0x21, 0x10},
        {"CHS cylinder 30", 0xAF, 1, 30, 0, 0x21, 0x10},
        {"LBA past the end", 0xE0, 0x20, 0x76, 0, 0x21, 0x10},
        {"unreadable", 0xE0, 5, 0, 0, 0x21, 0x40},
        {"a command not modelled", 0xE0, 0, 0, 0, 0xCA, 0x04},
    };
    for (const Case& c : cases) {
        Command(PM, c.device, 1, c.sector, c.cylLow, c.cylHigh, c.command);
        EXPECT_EQ(In(PM + 7), 0x51) << c.name;
        EXPECT_EQ(In(PM + 1), c.error) << c.name;
        EXPECT_EQ(Data(PM), 0xFFFF) << c.name;
    }
    Command(PM, 0xE0, 1, 4, 0, 0, 0x21);
    EXPECT_EQ(In(PM + 7), 0x58) << "the next command starts afresh";
}

TEST_F(AtaDeviceTest, InjectedErrorsAndEarlyEnds) {
    image.Write(3, FatSector(3, false));
    host::AtaDrive& drive = Attach(AtaPosition::PM, image);
    drive.faults.readError = 0x10;
    Command(PM, 0xE0, 1, 3, 0, 0, 0x21);
    // 59h is 58h with the error bit 01h added.
    EXPECT_EQ(In(PM + 7), 0x59) << "ERR, and the data still offered";
    EXPECT_EQ(In(PM + 1), 0x10);
    EXPECT_EQ(ReadBlock(PM), image.Read(3));

    // Faults stay set on the drive until replaced, so each part clears the previous ones.
    drive.faults = {};
    drive.faults.wordsPerBlock = 10;
    Command(PM, 0xE0, 1, 3, 0, 0, 0x21);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(In(PM + 7), 0x58) << i;
        Data(PM);
    }
    EXPECT_EQ(In(PM + 7), 0x50) << "no more data asked for";
    EXPECT_EQ(Data(PM), 0xFFFF);

    drive.faults = {};
    drive.faults.identifyError = 0x04;
    // Replaces word 1, the cylinder count, which would be 30 for this image; word 0 keeps its
    // usual 0040h.
    drive.faults.identifyWords = {{1, 77}};
    Command(PM, 0x00, 0, 0, 0, 0, 0xEC);
    EXPECT_EQ(In(PM + 7), 0x59);
    EXPECT_EQ(In(PM + 1), 0x04);
    EXPECT_EQ(Data(PM), 0x0040);
    EXPECT_EQ(Data(PM), 77);
}

TEST_F(AtaDeviceTest, BusyForTheGivenTimeOnThePcClock) {
    host::VirtualClock& clock = UseVirtualClock(0xFFFFFFF0u);  // busy time across the wrap
    host::AtaDrive& drive = Attach(AtaPosition::PM, image);
    // One second is rounded up to whole ticks. Started at FFFFFFF0h, the wait ends with the
    // counter at 3, past the wrap, so elapsed time must be taken as an unsigned difference.
    drive.faults.busySeconds = 1;  // 18.2 ticks: 19
    Command(PM, 0xE0, 1, 0, 0, 0, 0x21);
    // 80h is the busy bit alone.
    EXPECT_EQ(In(PM + 7), 0x80);
    EXPECT_EQ(Data(PM), 0xFFFF) << "no data while busy";
    clock.Advance(18);
    EXPECT_EQ(In(PM + 7), 0x80);
    clock.Advance(1);
    EXPECT_EQ(In(PM + 7), 0x58);
    EXPECT_EQ(ReadBlock(PM), image.Read(0));

    drive.faults.busySeconds = 0;
    drive.faults.busyForever = true;
    EXPECT_EQ(In(PM + 7), 0x50) << "only from the next command on";
    Command(PM, 0xE0, 1, 0, 0, 0, 0x21);
    clock.Advance(1000000);
    EXPECT_EQ(In(PM + 7), 0x80);
}

TEST_F(AtaDeviceTest, TaskFileReachesBothDevicesCommandsOnlyTheSelected) {
    TempImage slaveImage(30240);
    // Marks sector 9 on the slave only, so that a block served from the master's image would not
    // match.
    slaveImage.Write(9, FatSector(99, false));
    Attach(AtaPosition::SM, image);
    Attach(AtaPosition::SS, slaveImage);
    Out(SM + 6, 0x00);
    Out(SM + 3, 9);
    Out(SM + 6, 0xF0);  // the slave, LBA mode
    EXPECT_EQ(In(SM + 3), 9) << "written while the master was selected";
    Out(SM + 2, 1);
    Out(SM + 4, 0);
    Out(SM + 5, 0);
    Out(SM + 7, 0x21);
    EXPECT_EQ(In(SM + 7), 0x58);
    // Status and data follow the selected device. The slave's pending block must survive this
    // switch to the master and back, and the master must not hand it out.
    Out(SM + 6, 0xE0);
    EXPECT_EQ(In(SM + 7), 0x50) << "the master took no command";
    EXPECT_EQ(Data(SM), 0xFFFF);
    Out(SM + 6, 0xF0);
    EXPECT_EQ(ReadBlock(SM), slaveImage.Read(9));
}

}  // namespace
