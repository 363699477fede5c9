// The sections of an EWF segment file (.E01 and on) checked against the file's size
// before libewf opens it: libewf allocates what a header section's size claims, so a
// damaged size would have it ask for gigabytes. A section other than the chunks and their
// tables (which a copy cut short loses, and libewf reads in pieces) that claims more
// bytes than the file holds after it refuses the file.
#pragma once

#include <string>

namespace host {

// "" when every section of the segment file at `path` fits in it, else why not.
std::string EwfSectionMisfit(const std::string& path);

}  // namespace host
