// The refusals of the two repairs in their order, on the state an examination leaves,
// including a direct ATA position.
// A refused repair neither locks nor touches a disk.
#include <gtest/gtest.h>

#include "fatsearch/fat_state.h"
#include "host/pc/program_exit.h"
#include "host/pc/virtual_pc.h"
#include "repair/examination_state.h"
#include "repair/repair_modes.h"

namespace {

enum class Mode { Repair, Twinfix };

struct Case {
    Mode mode;
    DriveCode driveCode;
    // Goes into both fatRun.badCount and examination.notGoodCount, so the two agree in each row.
    int32_t badCount;
    bool fat2SignatureOk;
    const char* message;
};

TEST(RepairRefusals, InTheirOrder) {
    // Rows that meet several grounds for refusal fix the order. REPAIR looks at bad pairs before
    // the drive: drive 1 with one bad pair gets the first message, with none the mode message.
    // TWINFIX wants a bad pair first, then copy 2's signature, then the drive: {1, 0, false} fails
    // on the count, {1, 2, false} on the signature, {3, 2, true} on the drive.
    const Case cases[] = {
        {Mode::Repair, 128, 1, true, "This Quorvan version cannot repair this."},
        {Mode::Repair, 1, 1, true, "This Quorvan version cannot repair this."},
        {Mode::Repair, 1, 0, true, "Cannot repair in this mode."},
        {Mode::Repair, 4, 0, false, "Cannot repair in this mode."},
        {Mode::Twinfix, 128, 0, true, "This Quorvan version cannot do this."},
        {Mode::Twinfix, 1, 0, false, "This Quorvan version cannot do this."},
        {Mode::Twinfix, 129, 2, false, "This Twinfix version cannot do this."},
        {Mode::Twinfix, 1, 2, false, "This Twinfix version cannot do this."},
        {Mode::Twinfix, 3, 2, true, "Cannot repair in this mode."},
    };
    for (const Case& c : cases) {
        host::VirtualPc pc;
        // The repairs are handed no PC, only the drive, so this one has to be current before they
        // are called.
        host::VirtualPc::SetCurrent(&pc);
        ResetFatRunState();
        ResetExaminationState();
        fatRun.fat1Start = 10;
        fatRun.fatSize = 5;
        fatRun.fat2Start = 15;
        fatRun.badCount = c.badCount;
        examination.fat2SignatureOk = c.fat2SignatureOk;
        examination.notGoodCount = c.badCount;
        DriveParams params;
        params.driveCode = c.driveCode;
        params.cylinders = 10, params.heads = 2, params.sectorsPerTrack = 8;
        // Stays -1 if a repair returns normally, so a 1 below shows that it left through
        // ProgramExit.
        int code = -1;
        try {
            c.mode == Mode::Repair ? RepairFatPair(params) : CopyFat2OverFat1(params);
        } catch (const host::ProgramExit& exit) {
            code = exit.code;
        }
        // pc ends with this round of the loop, so the pointer is cleared first.
        host::VirtualPc::SetCurrent(nullptr);
        EXPECT_EQ(code, 1) << c.message;
        EXPECT_EQ(pc.output, std::string(c.message) + "\r\n");
        EXPECT_EQ(pc.Log().interruptCount, 0u) << c.message;  // no lock, no read, no write
    }
}

}  // namespace
