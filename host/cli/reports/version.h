// The version the program gives for itself: --version and the JSON report.
#pragma once

namespace host {

constexpr char PROGRAM_VERSION[] = QUORVAN_VERSION;  // the project version of the build

}  // namespace host
