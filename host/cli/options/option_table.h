// Every option of the host program: its names, its value, its --help line and the
// handler that applies it. Adding an option is one entry and its handler.
#pragma once

#include <span>
#include <string>

#include "host/cli/options/parsed_options.h"

namespace host {

struct OptionEntry {
    const char* name;       // the long name, without "--"
    char shortName;         // 0 when it has none
    const char* valueName;  // nullptr when it takes no value
    const char* help;       // its --help text; "\n" continues it on the next line
    // Applies the option (value "" when it takes none); false with a one-line `error`.
    bool (*apply)(const std::string& value, MachineOptions& options, std::string& error);
};

std::span<const OptionEntry> OptionTable();

}  // namespace host
