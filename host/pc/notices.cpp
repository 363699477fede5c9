/*
 * Prints a prefixed line to standard error while echo is set.
 */
#include "host/pc/notices.h"

#include <cstdio>

namespace host {

void Notices::Say(const std::string& line) {
    if (!echo) return;
    if (beforeEcho) beforeEcho();
    std::fprintf(stderr, "quorvan: %s\n", line.c_str());
}

}  // namespace host
