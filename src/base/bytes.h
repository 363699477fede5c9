// Byte moves for sector buffers, without the C library's headers.
#pragma once

#include <stddef.h>
#include <stdint.h>

inline void CopyBytes(void* to, const void* from, size_t count) { __builtin_memcpy(to, from, count); }
inline void FillBytes(void* to, uint8_t value, size_t count) { __builtin_memset(to, value, count); }
inline bool BytesEqual(const void* a, const void* b, size_t count) {
    return __builtin_memcmp(a, b, count) == 0;
}
