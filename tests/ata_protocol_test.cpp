// The direct ATA operations checked port by port through the call log: the register
// values in LBA and CHS mode, the write order with a status poll before every write,
// the error mask, the 256 data words and the IDENTIFY tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "ata_fixture.h"
#include "disk/ata_disk.h"
#include "disk/sector_io.h"

namespace {

using ata_testing::PortAccess;
using ata_testing::PortAccesses;
using host::AtaPosition;
using testing_support::FatSector;
using testing_support::Sector;
using testing_support::TempImage;

// 30 * 16 * 63 covers the 30240 sectors of the images used here. The drive's own heads and sectors
// equal the translated ones, so in CHS mode LBA 1008 is cylinder 1, head 0, sector 1.
DriveParams AtaParams(DriveCode code, bool lbaMode) {
    DriveParams p;
    p.driveCode = code;
    p.cylinders = 30;
    p.heads = 16;
    p.sectorsPerTrack = 63;
    p.ataLbaMode = lbaMode ? FLAG_TRUE : FLAG_FALSE;
    p.ataHeads = 16;
    p.ataSectorsPerTrack = 63;
    return p;
}

// A raw array would compare by address; the copy gives a Sector that EXPECT_EQ compares by
// content.
Sector BufferBytes(const SectorBuffer& buffer) {
    Sector s;
    std::copy(buffer.bytes, buffer.bytes + SECTOR_SIZE, s.begin());
    return s;
}

class AtaProtocolTest : public ata_testing::AtaPcTest {
protected:
    // Four drives whose sectors 0 and 1008 tell them apart.
    void AttachAll() {
        // The order follows the drive codes: code 1 is PM and code 4 is SS, so the image of a code
        // is images[code - 1].
        const AtaPosition positions[] = {AtaPosition::PM, AtaPosition::PS, AtaPosition::SM, AtaPosition::SS};
        for (int i = 0; i < 4; ++i) {
            // Sectors 0 and 1008 are numbered 0 and 5 on the first drive and 30 and 35 on the
            // last, so data from a wrong drive or a wrong address cannot compare equal.
            images[i].Write(0, FatSector(static_cast<uint16_t>(10 * i), false));
            images[i].Write(1008, FatSector(static_cast<uint16_t>(10 * i + 5), false));
            drives[i] = &Attach(positions[i], images[i]);
        }
        // Logging starts only after the setup, so the log holds just what the operation under test
        // does.
        pc.Log().enabled = true;
    }

    TempImage images[4] = {TempImage(30240), TempImage(30240), TempImage(30240), TempImage(30240)};
    // Null until AttachAll has run. The pointers let a test change the faults of a drive that is
    // already attached.
    host::AtaDrive* drives[4] = {};
};

// What a drive that is never busy and reports no error shows for one READ SECTORS.
std::vector<PortAccess> ReadSequence(uint16_t base, const uint8_t values[5], const Sector& data,
                                     uint8_t errorStatus = 0, uint8_t errorValue = 0) {
    // The status register is the seventh above the base: 0x1F7 for the primary channel, 0x177 for
    // the secondary.
    const uint16_t status = base + 7;
    std::vector<PortAccess> out;
    // Six writes go to base + 2 up to base + 7, each after a status read. The last one, 0x21 to
    // the command register, starts the read, so the address registers have to be complete before
    // it.
    for (uint16_t i = 0; i < 6; ++i) {
        out.push_back({'i', status, 0x50});
        out.push_back({'o', static_cast<uint16_t>(base + 2 + i), static_cast<uint16_t>(i < 5 ? values[i] : 0x21)});
    }
    // 0x50 is a ready drive; 0x08 added to it means that data is waiting, and 0x01 that the error
    // register holds something.
    const uint16_t transferring = 0x58 | errorStatus;
    out.push_back({'i', status, transferring});
    // The error register is read only when the status reports an error, and before the data words.
    if (errorStatus != 0) out.push_back({'i', static_cast<uint16_t>(base + 1), errorValue});
    // Every word has its own status read in front. The low byte comes first: bytes 0x34, 0x12 are
    // the word 0x1234.
    for (size_t k = 0; k < 256; ++k) {
        out.push_back({'i', status, transferring});
        out.push_back({'w', base, static_cast<uint16_t>(data[2 * k] | data[2 * k + 1] << 8)});
    }
    // One more status read follows the last word, with the data bit now gone.
    out.push_back({'i', status, static_cast<uint16_t>(0x50 | errorStatus)});
    return out;
}

// The whole port log is compared, so an extra, missing or swapped access fails the test even when
// the data is right.
TEST_F(AtaProtocolTest, ReadWritesTheTaskFileInOrderAfterAPollEach) {
    AttachAll();
    struct Case {
        DriveCode code;
        bool lbaMode;
        Lba lba;
        uint16_t base;
        uint8_t values[5];  // sector count, sector number, cylinder low, cylinder high, device/head
    };
    // Device/head is 0xE0 in LBA mode and 0xA0 in CHS mode, plus 0x10 for a slave. LBA 1008 is
    // 0x3F0, so LBA mode writes 0xF0 and 0x03 where CHS mode writes sector 1 and cylinder 1.
    const Case cases[] = {
        {1, true, 0, 0x1F0, {0x01, 0x00, 0x00, 0x00, 0xE0}},
        {2, true, 0, 0x1F0, {0x01, 0x00, 0x00, 0x00, 0xF0}},
        {1, false, 1008, 0x1F0, {0x01, 0x01, 0x01, 0x00, 0xA0}},
        {2, false, 1008, 0x1F0, {0x01, 0x01, 0x01, 0x00, 0xB0}},
        {3, true, 1008, 0x170, {0x01, 0xF0, 0x03, 0x00, 0xE0}},
        {4, true, 0, 0x170, {0x01, 0x00, 0x00, 0x00, 0xF0}},
        {4, false, 1008, 0x170, {0x01, 0x01, 0x01, 0x00, 0xB0}},
    };
    for (const Case& c : cases) {
        // The log grows over the whole test, so it is emptied to hold this case alone.
        pc.Log().calls.clear();
        SectorBuffer buffer;
        ASSERT_EQ(AtaReadSector(buffer, c.lba, AtaParams(c.code, c.lbaMode)), FLAG_TRUE) << c.code;
        const Sector expected = images[c.code - 1].Read(static_cast<uint64_t>(c.lba));
        EXPECT_EQ(BufferBytes(buffer), expected) << "drive " << c.code << " lba " << c.lba;
        EXPECT_EQ(PortAccesses(pc.Log()), ReadSequence(c.base, c.values, expected)) << c.code << " " << c.lbaMode;
    }
}

TEST_F(AtaProtocolTest, HighLbaBitsGoToDeviceHeadUpToBit27) {
    TempImage big(uint64_t{1} << 29);  // 256 GiB, sparse: more than 28 bits can address
    Attach(AtaPosition::PM, big);
    pc.Log().enabled = true;
    SectorBuffer buffer;
    // 0x1ABCDEF1 is split into 0xF1, 0xDE and 0xBC for the three address registers; bits 24 to 27,
    // 0xA, join 0xE0 to make 0xEA. Bit 28 has no place in the registers and is dropped. Only the
    // written values matter here, so the result is not looked at.
    AtaReadSector(buffer, 0x1ABCDEF1, AtaParams(1, true));
    std::vector<uint16_t> written;
    for (const PortAccess& a : PortAccesses(pc.Log()))
        if (a.kind == 'o') written.push_back(a.value);
    EXPECT_EQ(written, (std::vector<uint16_t>{0x01, 0xF1, 0xDE, 0xBC, 0xEA, 0x21}));
}

// Both neighbours of the valid range, 0 and 5, are tried, with 128 as the first BIOS disk. The
// refusal must come before any hardware access, which the empty log shows.
TEST_F(AtaProtocolTest, CodesOutsideOneToFourTouchNoPort) {
    AttachAll();
    const DriveCode codes[] = {0, 5, 127, 128, -1};
    for (DriveCode code : codes) {
        SectorBuffer buffer;
        EXPECT_EQ(AtaReadSector(buffer, 0, AtaParams(code, true)), FLAG_FALSE) << code;
    }
    EXPECT_TRUE(pc.Log().calls.empty());
}

TEST_F(AtaProtocolTest, OnlyMaskedErrorBitsFailARead) {
    AttachAll();
    struct Case {
        uint8_t error;
        int16_t result;
    };
    // Bits 0x08, 0x10 and 0x20 are ignored, alone or together as 0x38; the other five fail the
    // read. 0x14 mixes an ignored bit with 0x04 and fails, so one counted bit is enough.
    const Case cases[] = {{0x10, FLAG_TRUE}, {0x20, FLAG_TRUE}, {0x08, FLAG_TRUE}, {0x38, FLAG_TRUE},
                          {0x04, FLAG_FALSE}, {0x01, FLAG_FALSE}, {0x02, FLAG_FALSE}, {0x40, FLAG_FALSE},
                          {0x80, FLAG_FALSE}, {0x14, FLAG_FALSE}};
    const uint8_t values[5] = {0x01, 0x00, 0x00, 0x00, 0xE0};
    for (const Case& c : cases) {
        host::AtaDrive& drive = Attach(AtaPosition::PM, images[0]);  // fresh from power-on
        drive.faults.readError = c.error;
        pc.Log().calls.clear();
        SectorBuffer buffer;
        EXPECT_EQ(AtaReadSector(buffer, 0, AtaParams(1, true)), c.result) << int{c.error};
        // The data arrives even when the read is reported as failed, so a caller must go by the
        // result and not by what the buffer holds.
        EXPECT_EQ(BufferBytes(buffer), images[0].Read(0)) << int{c.error};
        EXPECT_EQ(PortAccesses(pc.Log()), ReadSequence(0x1F0, values, images[0].Read(0), 0x01, c.error))
            << int{c.error};
    }
}

// The read loop counts to 256 by itself and does not end when the drive stops offering data; the
// result is still true.
TEST_F(AtaProtocolTest, ReadTakesAll256WordsEvenWhenTheDriveStopsEarly) {
    AttachAll();
    // 100 words are 200 bytes, which is where the expected sector changes to 0xFF below.
    drives[0]->faults.wordsPerBlock = 100;
    pc.Log().calls.clear();
    SectorBuffer buffer;
    EXPECT_EQ(AtaReadSector(buffer, 0, AtaParams(1, true)), FLAG_TRUE);
    size_t dataReads = 0;
    for (const PortAccess& a : PortAccesses(pc.Log())) dataReads += a.kind == 'w';
    EXPECT_EQ(dataReads, 256u);
    Sector expected = images[0].Read(0);
    std::fill(expected.begin() + 200, expected.end(), 0xFF);  // the port's undriven words
    EXPECT_EQ(BufferBytes(buffer), expected);
}

// ATA reads pass by the read-ahead caches of the BIOS path: three reads of the same sector and one
// through the second reader make four commands. With caching there would be fewer.
TEST_F(AtaProtocolTest, EveryReadOfAnAtaDiskReachesTheDrive) {
    AttachAll();
    const DriveParams params = AtaParams(1, true);
    SectorBuffer buffer;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ReadSector(buffer, 5, params), FLAG_TRUE);
    ASSERT_EQ(ReadSector2(buffer, 5, params), FLAG_TRUE);
    size_t commands = 0;
    // A write of 0x21 to port 0x1F7 occurs once per READ SECTORS, so counting it counts the
    // commands.
    for (const PortAccess& a : PortAccesses(pc.Log())) commands += a == PortAccess{'o', 0x1F7, 0x21};
    EXPECT_EQ(commands, 4u);
}

// An empty channel reads as 0xFF, which looks busy. Identify must give up on that one status read
// and write nothing, neither the select nor the command.
TEST_F(AtaProtocolTest, IdentifyOnAnEmptyChannelReadsOnlyTheStatus) {
    Attach(AtaPosition::PM, images[0]);
    pc.Log().enabled = true;
    const DriveCode codes[] = {3, 4};
    for (DriveCode code : codes) {
        pc.Log().calls.clear();
        IdentifyBlock block;
        EXPECT_EQ(AtaIdentify(code, block), FLAG_FALSE) << code;
        EXPECT_EQ(PortAccesses(pc.Log()), (std::vector<PortAccess>{{'i', 0x177, 0xFF}})) << code;
    }
}

// Unlike a read, identify selects with 0x00 or 0x10 alone, without the 0xE0 or 0xA0 part, and
// writes no other address register before the command 0xEC.
TEST_F(AtaProtocolTest, IdentifySelectsWithTheBareSelectBitAndReadsTheBlock) {
    AttachAll();
    struct Case {
        DriveCode code;
        uint16_t base;
        uint8_t select;
        const char* serial;
    };
    const Case cases[] = {{1, 0x1F0, 0x00, "QV1000"}, {2, 0x1F0, 0x10, "QV1001"}, {4, 0x170, 0x10, "QV1003"}};
    for (const Case& c : cases) {
        pc.Log().calls.clear();
        IdentifyBlock block;
        ASSERT_EQ(AtaIdentify(c.code, block), FLAG_TRUE) << c.code;
        // The expected block is built from the same size and serial number as the attached drive,
        // so all 256 words can be compared, not just the ones that the program uses.
        const host::IdentifyData words = host::BuildIdentifyData(30240, c.serial);
        const uint16_t status = c.base + 7;
        std::vector<PortAccess> expected = {
            {'i', status, 0x50}, {'o', static_cast<uint16_t>(c.base + 6), c.select},
            {'i', status, 0x50}, {'o', status, 0xEC}, {'i', status, 0x58}};
        for (uint16_t k = 0; k < 256; ++k) {
            expected.push_back({'i', status, 0x58});
            expected.push_back({'w', c.base, words[k]});
            // The cast brings both sides to unsigned 16 bits, so that a word with its top bit set
            // does not differ by sign.
            EXPECT_EQ(static_cast<uint16_t>(IdentifyWord(block, k)), words[k]) << c.code << " word " << k;
        }
        expected.push_back({'i', status, 0x50});
        EXPECT_EQ(PortAccesses(pc.Log()), expected) << c.code;
    }
}

// Two kinds of refusal are told apart by the number of data words read: a drive that aborts
// delivers none, while implausible content is judged only after all 256 have been taken.
TEST_F(AtaProtocolTest, IdentifyRefusesImplausibleOrIncompleteData) {
    AttachAll();
    struct Case {
        const char* name;
        std::map<uint16_t, uint16_t> words;
        std::optional<uint8_t> error;
        std::optional<uint16_t> wordsOffered;
        int16_t result;
        size_t dataReads;
    };
    // At least 2 cylinders are needed, and the count must not equal the sectors per track; being
    // smaller is allowed, as 2 cylinders show. 0x8005 is negative as a signed word. A block that
    // ends after 255 words fails, whereas a sector read goes on to 256 regardless.
    const Case cases[] = {
        {"16383 cylinders, 63 sectors", {{1, 16383}, {6, 63}}, std::nullopt, std::nullopt, FLAG_TRUE, 256},
        {"2 cylinders", {{1, 2}}, std::nullopt, std::nullopt, FLAG_TRUE, 256},
        {"1 cylinder", {{1, 1}}, std::nullopt, std::nullopt, FLAG_FALSE, 256},
        {"cylinders equal to sectors", {{1, 63}, {6, 63}}, std::nullopt, std::nullopt, FLAG_FALSE, 256},
        {"cylinders negative as 16 bits", {{1, 0x8005}}, std::nullopt, std::nullopt, FLAG_FALSE, 256},
        {"error outside the mask", {}, uint8_t{0x10}, std::nullopt, FLAG_TRUE, 256},
        {"aborted", {}, uint8_t{0x04}, std::nullopt, FLAG_FALSE, 0},
        {"255 words", {}, std::nullopt, uint16_t{255}, FLAG_FALSE, 255},
        {"1 word", {}, std::nullopt, uint16_t{1}, FLAG_FALSE, 1},
    };
    for (const Case& c : cases) {
        // The same drive serves all cases, so all three faults are set every time, and an empty
        // value takes back the one before.
        drives[0]->faults.identifyWords = c.words;
        drives[0]->faults.identifyError = c.error;
        drives[0]->faults.wordsPerBlock = c.wordsOffered;
        pc.Log().calls.clear();
        IdentifyBlock block;
        EXPECT_EQ(AtaIdentify(1, block), c.result) << c.name;
        size_t dataReads = 0;
        for (const PortAccess& a : PortAccesses(pc.Log())) dataReads += a.kind == 'w';
        EXPECT_EQ(dataReads, c.dataReads) << c.name;
    }
}

}  // namespace
