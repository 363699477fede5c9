/*
 * Reads the first sector of each copy and reports whether it opens with the FAT signature. The
 * reads go into the shared sector buffers of fatRun, replacing what the pair comparison left
 * there.
 */
#include "repair/signature_lines.h"

#include "base/text_output.h"
#include "fatsearch/fat_state.h"
#include "fatsearch/pair_class.h"
#include "repair/examination_state.h"

namespace {

using platform::SignatureCode;

SignatureCode PrintSignatureLine(const char* label, SectorBuffer& sector, Lba lba, const DriveParams& params) {
    PrintText(label);
    if (ReadSector(sector, lba, params) != FLAG_TRUE) {
        PrintLine(" NR");
        return SignatureCode::NotRead;
    }
    const bool present = HasFatSignature(sector);
    PrintLine(present ? " OK" : " NB");
    return present ? SignatureCode::Ok : SignatureCode::NoSignature;
}

}  // namespace

SignatureCodes PrintSignatureLines(const DriveParams& params) {
    const SignatureCode fat1 = PrintSignatureLine("Signature FAT 1:   ", fatRun.fat1Sector, fatRun.fat1Start, params);
    const SignatureCode fat2 = PrintSignatureLine("Signature FAT 2:   ", fatRun.fat2Sector, fatRun.fat2Start, params);
    // An unread sector leaves the flag as the reset set it, false, so TWINFIX refuses then too.
    if (fat2 != SignatureCode::NotRead) examination.fat2SignatureOk = fat2 == SignatureCode::Ok;
    return {fat1, fat2};
}
