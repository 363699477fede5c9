// A name read from a disk made into one component of a Linux path: never a path itself.
#pragma once

#include <string>

namespace host {

// `name` with "/", "%", control bytes and bytes that are not UTF-8 written as %XX; "." and
// ".." as %2E and %2E%2E, an empty name as %00; cut at a character to at most 240 bytes.
std::string SafeName(const std::string& name);

// The `n`th name (2, 3, ...) to try when `name` is taken in its folder: "~n" before the
// extension ("report~2.txt"), or at the end where there is none.
std::string NumberedName(const std::string& name, unsigned n);

}  // namespace host
