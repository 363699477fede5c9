// The words of storage's refusals: why a disk, a split raw segment, a container, an undo
// journal or one of the program's modules could not be opened, locked or made, and the
// command that turns a container into a raw image.
#pragma once

#include <sys/types.h>

#include <string>

#include "host/storage/container_format.h"
#include "host/storage/storage_error.h"

namespace host {

// "PATH: a FIFO, not an image file or block device", "PATH: in use by another program", ...
std::string StorageErrorText(const StorageError& error);
// "quorvan-tsk.so is missing: it is looked for as A and B", ...
std::string ModuleErrorText(const ModuleError& error);

// The way to turn a container of `format` at `path` into a raw image, as a command.
std::string ConversionHint(ContainerFormat format, const std::string& path);

// "a QCOW image", "an EWF image": the format named in a sentence.
std::string ContainerInWords(ContainerFormat format);

// What a file of this mode is, in the words of a refusal ("a FIFO", "a directory", ...).
const char* FileKind(mode_t mode);

}  // namespace host
