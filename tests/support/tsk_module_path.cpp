// The test programs are built away from the program's folder, where quorvan-tsk.so lies:
// they load the module the build made.
#include "host/filesystem/tsk_module.h"

namespace {

const bool MODULE_PATH_SET = (host::SetTskModulePath(QUORVAN_TSK_MODULE), true);

}  // namespace
