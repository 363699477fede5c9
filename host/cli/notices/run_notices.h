// The lines a run owes the user on standard error besides the report: what opening a
// disk for writing gave (its undo journal, or why it could not be written), which of its
// writes failed and why, and why writing stopped when its undo journal failed.
#pragma once

#include <string>

#include "host/pc/bios_disk_services.h"

namespace host {

// "undo journal J (undo with: ...)" for a journal made, the reason with what to do for
// a refusal, "" otherwise.
std::string LockNotice(const BiosDisk& disk, const WriteOpening& opening);
// "the disk could not be opened for writing, nothing was written: REASON".
std::string DeniedNotice(const WriteOpening& opening);

// "2 of 3 writes failed: sector 34 (Input/output error), ..."; empty when none failed.
// Writes not made because the journal had failed are told by JournalFailureNotice.
std::string WriteFailureNotice(const BiosDisk& disk);
// Why writing stopped when the disk's undo journal could take no more; empty otherwise.
std::string JournalFailureNotice(const BiosDisk& disk);

}  // namespace host
