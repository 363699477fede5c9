// Folders and files made under the --recover folder, each relative to its parent's
// descriptor: never through a link, never over something already there.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace host {

// Whether the folder open as `folderFd` holds nothing but "." and "..".
bool IsEmptyFolder(int folderFd);

class OutputFolder {
public:
    // The folder at `path`: made when absent, else it must be an empty folder (not a link).
    static std::optional<OutputFolder> OpenTop(const std::string& path, std::string& error);

    OutputFolder(OutputFolder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    OutputFolder& operator=(OutputFolder&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    OutputFolder(const OutputFolder&) = delete;
    ~OutputFolder();

    // A new subfolder named `name` or, where that is taken, the first free NumberedName;
    // `made` gets the name used. None with `error` when it cannot be made.
    std::optional<OutputFolder> MakeFolder(const std::string& name, std::string& made, std::string& error) const;
    // A new file, the same way; its descriptor open for writing, -1 with `error`.
    int MakeFile(const std::string& name, std::string& made, std::string& error) const;
    // The modification time of entry `name` of this folder (not following a link).
    void SetTime(const std::string& name, int64_t seconds) const;

private:
    explicit OutputFolder(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace host
