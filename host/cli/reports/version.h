// The version the program gives for itself: --version and the JSON report.
#pragma once

namespace host {

constexpr char PROGRAM_VERSION[] = "1.22";

}  // namespace host
