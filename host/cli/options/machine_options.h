// Reading the host command line: options first (the machine to build and what the program
// does around the report), then the words DOS would hand over.
#pragma once

#include <string>
#include <vector>

#include "host/cli/options/parsed_options.h"

namespace host {

// Parses argv[1..]: options up to the first word that is not one, or a lone "--"; the
// rest are the command words. On a bad option or value returns false and sets a
// one-line `error`.
bool ParseMachineOptions(const std::vector<std::string>& args, MachineOptions& options, std::string& error);

// The words the program itself will see in `tail`: split at blanks, as it splits them.
std::vector<std::string> TailWords(const std::string& tail);

// Why the command words cannot take --deep (an ATA position); empty when they can.
std::string DeepScanRefusal(const MachineOptions& options);

// The --help text, its option lines taken from the option table.
std::string HelpText();

}  // namespace host
