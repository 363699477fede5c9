// The signature lines of the examination: whether each copy's first sector opens with
// the FAT signature.
#pragma once

#include "disk/drive_params.h"
#include "platform/platform.h"

struct SignatureCodes {
    platform::SignatureCode fat1;
    platform::SignatureCode fat2;
};

// Prints both lines, " NR" (not read), " OK" or " NB" (no signature), remembers the
// outcome for copy 2 in the examination's fat2SignatureOk and returns both outcomes.
SignatureCodes PrintSignatureLines(const DriveParams& params);
