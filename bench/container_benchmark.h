// The scan of one disk through each container format next to the raw image: each
// container made from the raw image by the field's tool, scanned, timed and compared.
#pragma once

#include "bench_image.h"

namespace bench {

void MeasureContainers(const BenchImage& image, uint64_t gibibytes);

}  // namespace bench
