// The test programs are built away from the program's folder, where quorvan-tsk.so lies:
// they load the module the build made.
#include "host/filesystem/recover/tsk_loader.h"

namespace {

const bool MODULE_PATH_SET = (host::SetTskModulePath(QUORVAN_TSK_MODULE), true);

}  // namespace
