#include "repair/signature_lines.h"

#include "base/text_output.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "repair/examination_state.h"

namespace {

enum class Signature { NotRead, Present, Absent };

Signature PrintSignatureLine(const char* label, SectorBuffer& sector, Lba lba, const DriveParams& params) {
    PrintText(label);
    if (ReadSector(sector, lba, params) != FLAG_TRUE) {
        PrintLine(" NR");
        return Signature::NotRead;
    }
    const bool present = HasFatSignature(sector);
    PrintLine(present ? " OK" : " NB");
    return present ? Signature::Present : Signature::Absent;
}

}  // namespace

void PrintSignatureLines(const DriveParams& params) {
    PrintSignatureLine("Signature FAT 1:   ", fatRun.fat1Sector, fatRun.fat1Start, params);
    const Signature fat2 = PrintSignatureLine("Signature FAT 2:   ", fatRun.fat2Sector, fatRun.fat2Start, params);
    if (fat2 != Signature::NotRead) examination.fat2SignatureOk = fat2 == Signature::Present;
}
