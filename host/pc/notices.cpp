#include "host/pc/notices.h"

#include <cstdio>

namespace host {

void Notices::Say(const std::string& line) {
    said_.push_back(line);
    if (!echo) return;
    if (beforeEcho) beforeEcho();
    std::fprintf(stderr, "quorvan: %s\n", line.c_str());
}

}  // namespace host
