// A getrusage or wait4 time in milliseconds.
#pragma once

#include <sys/time.h>

namespace bench {

inline double Ms(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

}  // namespace bench
