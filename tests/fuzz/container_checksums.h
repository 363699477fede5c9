// Sets the checksums a container file carries to match its bytes, so that a mutated
// file gets past them into the library's deeper code: EWF's Adler-32 of each section
// descriptor and of its volume, table and hash data; VHD's one's-complement sums of
// its footer (at the head and at the end) and of a dynamic disk's header. Formats with
// no checksum of their own (qcow, VMDK) are left as they are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

void FixContainerChecksums(uint8_t* file, size_t size);

}  // namespace fuzzing
