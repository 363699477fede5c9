#include "host/storage/file_holes.h"

#include <unistd.h>

#include <cerrno>

namespace host {

void FileHoles::Learn(int fd, uint64_t offset, uint64_t fileBytes) {
    known_ = true;
    from_ = offset;
    const off_t data = lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
    if (data < 0) {
        // ENXIO: no data after `offset`; anything else: holes cannot be told here, so
        // the whole file counts as data and the file system is not asked again.
        const bool noMoreData = errno == ENXIO;
        if (!noMoreData) from_ = 0;
        holeEnd_ = noMoreData ? fileBytes : 0;
        dataEnd_ = fileBytes;
        return;
    }
    holeEnd_ = static_cast<uint64_t>(data);
    const off_t hole = lseek(fd, data, SEEK_HOLE);
    dataEnd_ = hole < 0 ? fileBytes : static_cast<uint64_t>(hole);
}

uint64_t FileHoles::HoleBytes(int fd, uint64_t offset, uint64_t fileBytes) {
    if (!known_ || offset < from_ || offset >= dataEnd_) Learn(fd, offset, fileBytes);
    return offset < holeEnd_ ? holeEnd_ - offset : 0;
}

}  // namespace host
