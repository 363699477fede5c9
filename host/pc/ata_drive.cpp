/*
 * Runs ATA commands written to the task file and feeds their data to the host one word at a time.
 * A write to the command register goes to Execute, which fills block_ and raises DRQ through
 * Offer, or ends in Fail. ReadData then drains block_, and NextBlock loads the following sector
 * until blocksLeft_ reaches zero. Results are ready at once; the busy time only hides them until
 * enough ticks have passed.
 */
#include "host/pc/ata_drive.h"

#include <utility>

namespace host {

namespace {

constexpr uint16_t BLOCK_WORDS = SECTOR_BYTES / 2;
constexpr uint8_t LBA_MODE = 0x40;

// Ticks of the 18.2 Hz timer that cover `seconds`, rounded up.
uint32_t TicksFor(uint32_t seconds) { return static_cast<uint32_t>((uint64_t{seconds} * 182 + 9) / 10); }

}  // namespace

// geometry_ is computed from the member storage_, already initialised, because the parameter has
// been moved from by then.
AtaDrive::AtaDrive(DiskStack storage, std::string serial, TickSource ticks)
    : storage_(std::move(storage)), serial_(std::move(serial)), ticks_(std::move(ticks)),
      geometry_(DefaultAtaGeometry(storage_.SectorCount())) {}

bool AtaDrive::Busy() {
    if (stuck_) return true;
    if (busyTicks_ == 0) return false;
    // One busy second is (182 + 9) / 10 = 19 ticks: still busy at a difference of 18, free at 19.
    // Clearing busyTicks_ then keeps a later wrap of the counter from making the drive look busy
    // again.
    if (ticks_() - busyStart_ < busyTicks_) return true;  // wrap-safe difference
    busyTicks_ = 0;
    return false;
}

uint8_t AtaDrive::Status() { return Busy() ? ATA_BSY : regs_.status; }

uint8_t TaskFileRegisters::Read(uint16_t offset) const {
    switch (offset) {
        case ATA_REG_ERROR: return error;
        case ATA_REG_SECTOR_COUNT: return sectorCount;
        case ATA_REG_SECTOR_NUMBER: return sectorNumber;
        case ATA_REG_CYLINDER_LOW: return cylinderLow;
        case ATA_REG_CYLINDER_HIGH: return cylinderHigh;
        case ATA_REG_DEVICE: return device;
        default: return status;
    }
}

void TaskFileRegisters::Write(uint16_t offset, uint8_t value) {
    switch (offset) {
        case ATA_REG_SECTOR_COUNT: sectorCount = value; break;
        case ATA_REG_SECTOR_NUMBER: sectorNumber = value; break;
        case ATA_REG_CYLINDER_LOW: cylinderLow = value; break;
        case ATA_REG_CYLINDER_HIGH: cylinderHigh = value; break;
        case ATA_REG_DEVICE: device = value; break;
        default: break;  // features: no command modelled here takes any
    }
}

uint8_t AtaDrive::ReadRegister(uint16_t offset) {
    return offset == ATA_REG_STATUS ? Status() : regs_.Read(offset);
}

void AtaDrive::WriteRegister(uint16_t offset, uint8_t value) {
    if (offset == ATA_REG_STATUS)
        Execute(value);
    else
        regs_.Write(offset, value);
}

void AtaDrive::Execute(uint8_t command) {
    EndTransfer();
    regs_.status = ATA_DRDY | ATA_DSC;
    regs_.error = 0;
    // The faults are sampled here, so a change to the busy settings takes effect with the next
    // command, which can also release a stuck drive.
    stuck_ = faults.busyForever;
    busyTicks_ = TicksFor(faults.busySeconds);
    if (busyTicks_ != 0) busyStart_ = ticks_();
    switch (command) {
        case ATA_IDENTIFY_DEVICE: Identify(); break;
        case ATA_READ_SECTORS:
        case ATA_READ_SECTORS_NO_RETRY: ReadSectors(); break;
        default: Fail(ATA_ERROR_ABRT); break;
    }
}

void AtaDrive::Identify() {
    IdentifyData data = BuildIdentifyData(storage_.SectorCount(), serial_);
    // at() throws for a word number above 255.
    for (const auto& [word, value] : faults.identifyWords) data.at(word) = value;
    for (size_t i = 0; i < data.size(); ++i) {
        // Low byte first, the order in which ReadData joins the bytes again.
        block_[2 * i] = static_cast<uint8_t>(data[i] & 0xFF);
        block_[2 * i + 1] = static_cast<uint8_t>(data[i] >> 8);
    }
    blocksLeft_ = 1;
    Offer(faults.identifyError);
}

// The sector the task file names, when it exists in the addressing mode chosen.
std::optional<uint64_t> AtaDrive::AddressedLba() const {
    if ((regs_.device & LBA_MODE) != 0) {
        // Device E1h, cylinder 0203h and sector number 04h give LBA 01020304h.
        const uint64_t lba = uint64_t{regs_.device & 0x0Fu} << 24 | uint64_t{regs_.cylinderHigh} << 16 |
                             uint64_t{regs_.cylinderLow} << 8 | regs_.sectorNumber;
        if (lba >= LbaCapacity(storage_.SectorCount())) return std::nullopt;
        return lba;
    }
    const uint32_t cylinder = uint32_t{regs_.cylinderHigh} << 8 | regs_.cylinderLow;
    const uint32_t head = regs_.device & 0x0Fu;  // every head exists: the geometry has 16
    if (regs_.sectorNumber == 0 || regs_.sectorNumber > geometry_.sectors || cylinder >= geometry_.cylinders)
        return std::nullopt;
    // Sectors count from 1, the rest from 0: with 16 heads and 63 sectors, cylinder 2, head 3,
    // sector 5 is (2 * 16 + 3) * 63 + 5 - 1 = 2209.
    return (uint64_t{cylinder} * geometry_.heads + head) * geometry_.sectors + regs_.sectorNumber - 1;
}

void AtaDrive::ReadSectors() {
    const std::optional<uint64_t> lba = AddressedLba();
    if (!lba) return Fail(ATA_ERROR_IDNF);
    // A count of 0 asks for 256 sectors, which the 8-bit register cannot hold.
    blocksLeft_ = regs_.sectorCount == 0 ? 256 : regs_.sectorCount;
    if (LoadSector(*lba)) Offer(DataError(*lba, faults.readError));
}

// The error with which the block of `lba` is offered: uncorrectable data for a sector
// failing with its data, else `otherwise`.
std::optional<uint8_t> AtaDrive::DataError(uint64_t lba, std::optional<uint8_t> otherwise) const {
    if (faults.failingWithData.count(lba) != 0) return ATA_ERROR_UNC;
    return otherwise;
}

bool AtaDrive::LoadSector(uint64_t lba) {
    // AddressedLba has already bounded the first sector; this catches a longer read that runs off
    // the disk. Two sectors from the last one deliver the first, then end with IDNF.
    if (lba >= storage_.SectorCount()) {
        Fail(ATA_ERROR_IDNF);
        return false;
    }
    if (faults.unreadable.count(lba) != 0 || !storage_.Read(lba, 1, block_.data())) {
        Fail(ATA_ERROR_UNC);
        return false;
    }
    blockLba_ = lba;
    return true;
}

void AtaDrive::Offer(std::optional<uint8_t> injectedError) {
    wordIndex_ = 0;
    regs_.status = ATA_DRDY | ATA_DSC | ATA_DRQ;
    if (injectedError) {
        regs_.status |= ATA_ERR;
        regs_.error = *injectedError;
    }
}

void AtaDrive::EndTransfer() {
    // Only DRQ is dropped, so an ERR set by Offer is still visible after the data has been read.
    regs_.status = static_cast<uint8_t>(regs_.status & ~ATA_DRQ);
    blocksLeft_ = 0;
    wordIndex_ = 0;
}

void AtaDrive::Fail(uint8_t error) {
    EndTransfer();
    regs_.status = ATA_DRDY | ATA_DSC | ATA_ERR;
    regs_.error = error;
}

// Answers only while the drive asks for data, and never while it is busy.
uint16_t AtaDrive::ReadData() {
    if (Busy() || (regs_.status & ATA_DRQ) == 0) return ATA_NO_DATA;
    const uint16_t word = static_cast<uint16_t>(block_[2 * wordIndex_] | block_[2 * wordIndex_ + 1] << 8);
    ++wordIndex_;
    // A limit of 100 delivers words 0 to 99, then ends the whole command, remaining blocks
    // included. The word was fetched beforehand because NextBlock overwrites block_.
    if (faults.wordsPerBlock && wordIndex_ >= *faults.wordsPerBlock)
        EndTransfer();
    else if (wordIndex_ == BLOCK_WORDS)
        NextBlock();
    return word;
}

void AtaDrive::NextBlock() {
    if (--blocksLeft_ == 0) return EndTransfer();
    // LoadSector has moved blockLba_ on to the new sector by the time DataError looks it up. The
    // readError fault applies to the first block alone, and no new busy period starts between
    // blocks.
    if (LoadSector(blockLba_ + 1)) Offer(DataError(blockLba_, std::nullopt));
}

}  // namespace host
