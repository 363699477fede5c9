/*
 * Builds StorageError values from a failure and a path; SystemError also takes errno, so it must
 * directly follow the failed call.
 */
#include "host/storage/storage_error.h"

#include <cerrno>

namespace host {

StorageError Failed(StorageFailure failure, const std::string& path) {
    StorageError error;
    error.failure = failure;
    error.path = path;
    return error;
}

StorageError SystemError(const std::string& path) {
    StorageError error = Failed(StorageFailure::System, path);
    error.errnum = errno;
    return error;
}

}  // namespace host
