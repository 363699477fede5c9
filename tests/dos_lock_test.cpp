// The virtual PC's answer to int 21h 440Dh/084Bh: the moment a disk is opened for
// writing. Before it every write fails; a disk the system will not give is refused, and
// then every write fails and nothing is written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

#include "disk_fixture.h"

namespace {

using namespace testdisk;

// 4 * 2 * 8 makes 64 sectors, so sector 3, the target of each write here, lies inside the disk.
constexpr Geometry DISK{4, 2, 8};


// Asks DOS for a physical volume lock: BH holds the lock level 1 and BL the BIOS drive, so drive
// 0x80 gives BX 0x0180. The registers come back whole, since the tests read both the carry flag
// and the error code in AX.
platform::Registers Lock(host::VirtualPc& pc, uint8_t drive) {
    platform::Registers r;
    r.ax = 0x440D;
    r.bx = static_cast<uint16_t>(0x0100 | drive);
    r.cx = 0x084B;
    r.dx = 1;
    pc.Interrupt(0x21, r);
    return r;
}

// int 13h 43h of one sector of 0xAB bytes to sector 3.
platform::Registers Write(host::VirtualPc& pc, std::vector<uint8_t>& buffer, std::vector<uint8_t>& packet) {
    // Both vectors are filled before they are mapped, because assign may move their storage and
    // leave an earlier far pointer aimed at the old place.
    buffer.assign(512, 0xAB);
    packet.assign(16, 0);
    // The disk address packet: its size at byte 0, the sector count at 2, the buffer's offset at 4
    // and segment at 6, and the 64-bit sector number from 8. The zeros from assign supply the
    // upper bytes of the count and of the sector number.
    packet[0] = 16;
    packet[2] = 1;
    const platform::FarPointer data = pc.Memory().Map(buffer.data());
    std::memcpy(&packet[4], &data.offset, 2);
    std::memcpy(&packet[6], &data.segment, 2);
    packet[8] = 3;
    const platform::FarPointer where = pc.Memory().Map(packet.data());
    platform::Registers r;
    r.ax = 0x4300;
    r.dx = 0x80;
    r.ds = where.segment;
    r.si = where.offset;
    pc.Interrupt(0x13, r);
    return r;
}

TEST(DosLock, GrantedOpensTheDiskForWriting) {
    const testing_support::TempImage disk(DISK.Total());
    Machine m(disk.Path(), DISK);
    std::vector<uint8_t> buffer, packet;
    // The same write is tried before and after the lock, so the lock alone accounts for the change
    // from write protected to success.
    platform::Registers before = Write(m.pc, buffer, packet);
    EXPECT_TRUE(platform::CarrySet(before));
    EXPECT_EQ(platform::High(before.ax), host::STATUS_WRITE_PROTECTED);

    const platform::Registers r = Lock(m.pc, 0x80);
    EXPECT_FALSE(platform::CarrySet(r));
    EXPECT_TRUE(m.Disk().storage.Writable());
    const platform::Registers w = Write(m.pc, buffer, packet);
    EXPECT_FALSE(platform::CarrySet(w));
    // Read from the image file itself, so the check does not rest on what the virtual PC reports.
    EXPECT_EQ(ReadSectorAt(disk.Path(), 3), Filled(0xAB));
    ASSERT_EQ(m.pc.Dos().Locks().size(), 1u);
    EXPECT_EQ(m.pc.Dos().Locks()[0].bx, 0x0180);
}

TEST(DosLock, ADiskHeldElsewhereIsRefusedAndNeverWritten) {
    const testing_support::TempImage disk(DISK.Total());
    const int holder = open(disk.Path().c_str(), O_RDONLY);
    // flock belongs to the open file description, so this lock conflicts with the one the
    // machine's own open asks for, even within one process.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    Machine m(disk.Path(), DISK);
    const platform::Registers r = Lock(m.pc, 0x80);
    EXPECT_TRUE(platform::CarrySet(r));
    // DOS error 5 is access denied.
    EXPECT_EQ(r.ax, 0x0005);
    ASSERT_EQ(m.pc.Dos().Locks().size(), 1u);
    ASSERT_TRUE(m.pc.Dos().Locks()[0].opening.has_value());
    EXPECT_EQ(m.pc.Dos().Locks()[0].opening->access, host::WriteAccess::Denied);
    EXPECT_EQ(m.pc.Dos().Locks()[0].opening->reason.failure, host::StorageFailure::InUse);
    EXPECT_EQ(m.pc.Dos().Locks()[0].opening->reason.path, disk.Path());
    std::vector<uint8_t> buffer, packet;
    const platform::Registers w = Write(m.pc, buffer, packet);
    // Closing the descriptor drops the lock, so it has to wait until the write has been tried.
    close(holder);
    EXPECT_TRUE(platform::CarrySet(w));
    EXPECT_EQ(ReadSectorAt(disk.Path(), 3), Filled(0));
}

// The PC words nothing and ends nothing: a disk that must stay unwritten is a lock
// denied, its plain outcome handed to whoever listens, and the program decides.
TEST(DosLock, ADiskThatMustStayUnwrittenIsADeniedLockWithItsOutcome) {
    const testing_support::TempImage disk(DISK.Total());
    Machine m(disk.Path(), DISK);
    // No file can be created at this place in /proc, not even by root, so making the undo journal
    // fails although the disk itself is free.
    m.Disk().undo = {true, "/proc/no-journal-here.qvu"};
    std::vector<host::WriteOpening> told;
    m.pc.Dos().onLock = [&](const host::BiosDisk&, const host::WriteOpening& opening) { told.push_back(opening); };
    const platform::Registers r = Lock(m.pc, 0x80);
    EXPECT_TRUE(platform::CarrySet(r));
    EXPECT_EQ(r.ax, 0x0005);
    ASSERT_EQ(told.size(), 1u);
    // Refused, where a disk held by someone else gives Denied; the program under DOS sees carry
    // and error 5 in both cases, and only the listener can tell them apart.
    EXPECT_EQ(told[0].access, host::WriteAccess::Refused);
    EXPECT_EQ(told[0].reason.failure, host::StorageFailure::JournalUncreated);
    EXPECT_EQ(told[0].reason.other, "/proc/no-journal-here.qvu");
    EXPECT_EQ(told[0].reason.path, disk.Path());
    // Any errno will do, as the exact one depends on how the system turns the creation down.
    EXPECT_NE(told[0].reason.errnum, 0);
    EXPECT_TRUE(told[0].journalPath.empty());
    std::vector<uint8_t> buffer, packet;
    EXPECT_TRUE(platform::CarrySet(Write(m.pc, buffer, packet)));
    EXPECT_EQ(ReadSectorAt(disk.Path(), 3), Filled(0));
}

// Only 0x80 is attached. The request for 0x81 is still recorded, as not granted, and must not open
// the attached disk for writing in its place.
TEST(DosLock, ADriveThatIsNotAttachedIsRefused) {
    const testing_support::TempImage disk(DISK.Total());
    Machine m(disk.Path(), DISK);
    EXPECT_TRUE(platform::CarrySet(Lock(m.pc, 0x81)));
    EXPECT_FALSE(m.Disk().storage.Writable());
    ASSERT_EQ(m.pc.Dos().Locks().size(), 1u);
    EXPECT_FALSE(m.pc.Dos().Locks()[0].granted);
}

}  // namespace
