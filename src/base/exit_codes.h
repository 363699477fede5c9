// The program's exit codes; it ends with no other.
#pragma once

constexpr int EXIT_OK = 0;
constexpr int EXIT_REFUSED = 1;
constexpr int EXIT_DISK_TIMEOUT = 3;
