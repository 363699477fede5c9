/*
 * Holds the one seam that callers share, built empty on first use.
 */
#include "host/storage/write_seam.h"

namespace host {

WriteSeam& ProcessWriteSeam() {
    static WriteSeam seam;
    return seam;
}

}  // namespace host
