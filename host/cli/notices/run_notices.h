// The lines a run owes the user on standard error besides the report: why a repair
// could not write, and which of its writes failed and why.
#pragma once

#include <string>

#include "host/pc/bios_disk_services.h"

namespace host {

// "2 of 3 writes failed: sector 34 (Input/output error), ..."; empty when none failed.
std::string WriteFailureNotice(const BiosDisk& disk);

}  // namespace host
