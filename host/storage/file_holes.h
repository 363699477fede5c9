// Where an image file has holes, as its file system tells (SEEK_DATA, SEEK_HOLE): a hole
// reads as zero bytes, so the read-ahead fills it without reading. A block device, or a
// file system that cannot tell, has no holes.
#pragma once

#include <cstdint>

namespace host {

class FileHoles {
public:
    // How many bytes from `offset` on lie in a hole; 0 for data.
    uint64_t HoleBytes(int fd, uint64_t offset, uint64_t fileBytes);
    // Forgets what was learnt: the file has been written.
    void Forget() { known_ = false; }

private:
    void Learn(int fd, uint64_t offset, uint64_t fileBytes);

    bool known_ = false;
    uint64_t from_ = 0;     // the extent learnt: a hole [from_, holeEnd_), then data to dataEnd_
    uint64_t holeEnd_ = 0;
    uint64_t dataEnd_ = 0;
};

}  // namespace host
