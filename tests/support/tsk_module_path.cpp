// The test programs are built away from the program's folder, where quorvan-tsk.so and
// quorvan-containers.so lie: they load the modules the build made.
#include "host/filesystem/recover/tsk_loader.h"
#include "host/storage/container_image.h"

namespace {

const bool MODULE_PATH_SET = (host::SetTskModulePath(QUORVAN_TSK_MODULE), true);
#ifdef QUORVAN_CONTAINER_MODULE
const bool CONTAINER_MODULE_PATH_SET = (host::SetContainerModulePath(QUORVAN_CONTAINER_MODULE), true);
#endif

}  // namespace
