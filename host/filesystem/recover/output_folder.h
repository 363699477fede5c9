// Folders and files made under the --recover folder, each relative to its parent's
// descriptor: never through a link, never over something already there.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "host/filesystem/recover/recovery_values.h"

namespace host {

// Whether the folder open as `folderFd` holds nothing but "." and "..".
bool IsEmptyFolder(int folderFd);

class OutputFolder {
public:
    // The folder at `path`: made when absent, else it must be an empty folder (not a link).
    static std::optional<OutputFolder> OpenTop(const std::string& path, OutputError& error);

    OutputFolder(OutputFolder&& other) noexcept : fd_(other.fd_), nextNumber_(std::move(other.nextNumber_)) {
        other.fd_ = -1;
    }
    OutputFolder& operator=(OutputFolder&& other) noexcept {
        std::swap(fd_, other.fd_);
        std::swap(nextNumber_, other.nextNumber_);
        return *this;
    }
    OutputFolder(const OutputFolder&) = delete;
    ~OutputFolder();

    // A new subfolder named `name` or, where that is taken, the next free NumberedName (a
    // count per name: linear time for many entries of one name); `made` gets the name used. None with `error` when it cannot be made.
    std::optional<OutputFolder> MakeFolder(const std::string& name, std::string& made, OutputError& error) const;
    // A new file, the same way; its descriptor open for writing, -1 with `error`.
    int MakeFile(const std::string& name, std::string& made, OutputError& error) const;
    // The modification time of entry `name` of this folder (not following a link).
    void SetTime(const std::string& name, int64_t seconds) const;

private:
    explicit OutputFolder(int fd) : fd_(fd) {}
    template <typename Make>
    int MakeUnique(const std::string& name, std::string& made, OutputError& error, Make make) const;

    int fd_;
    mutable std::unordered_map<std::string, unsigned> nextNumber_;  // per name: the number to try next
};

}  // namespace host
