// The signature lines of the examination: whether each copy's first sector opens with
// the FAT signature.
#pragma once

#include "disk/drive_params.h"

// Prints both lines, " NR" (not read), " OK" or " NB" (no signature), and remembers the
// outcome for copy 2 in the examination's fat2SignatureOk.
void PrintSignatureLines(const DriveParams& params);
