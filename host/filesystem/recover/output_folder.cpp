/*
 * Makes the folders and files that recovered data goes into, with a free name found for each.
 * OpenTop yields the first OutputFolder, and MakeFolder yields further ones below it. MakeFolder
 * and MakeFile each hand MakeUnique a creating call, and it retries that call under numbered
 * names; the numbers reached are kept in nextNumber_.
 */
#include "host/filesystem/recover/output_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "host/filesystem/recover/safe_name.h"

namespace host {

namespace {

constexpr unsigned MAX_NUMBERED = 100000;  // names tried before a folder is called full
constexpr mode_t FOLDER_MODE = 0755, FILE_MODE = 0644;

}  // namespace

// Tries `name`, then its numbered names from the one after the last made, with `make`
// (which returns -1 and sets errno).
template <typename Make>
int OutputFolder::MakeUnique(const std::string& name, std::string& made, OutputError& error, Make make) const {
    // A name not seen before starts at 0, which max raises to 1, the plain name. If nothing was
    // there before, three requests for one name try it plain, then with number 2, then with 3.
    unsigned& next = nextNumber_[name];
    for (unsigned n = std::max(next, 1u); n <= MAX_NUMBERED; ++n) {
        made = n == 1 ? name : NumberedName(name, n);
        const int fd = make(made);
        if (fd >= 0) return next = n + 1, fd;
        // Only a taken name leads to another try. Any other error would likely meet the next name
        // too, so it ends the search, and next stays as it was.
        if (errno != EEXIST) return error = OutputSystemError(), -1;
    }
    return error = {OutputFailure::NamesTaken, 0, {}}, -1;
}

bool IsEmptyFolder(int fd) {
    // closedir also closes the descriptor given to fdopendir, so a duplicate is used and the
    // caller's stays open. A folder that cannot be listed is reported as not empty.
    const int copy = dup(fd);
    DIR* dir = copy >= 0 ? fdopendir(copy) : nullptr;
    if (dir == nullptr) return false;
    bool empty = true;
    while (const dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) empty = false;
    closedir(dir);
    return empty;
}

std::optional<OutputFolder> OutputFolder::OpenTop(const std::string& path, OutputError& error) {
    // An existing path is accepted here; the open below then rejects it if it is a link or not a
    // folder.
    if (mkdir(path.c_str(), FOLDER_MODE) != 0 && errno != EEXIST)
        return error = {OutputFailure::TopUnmade, errno, path}, std::nullopt;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return error = {OutputFailure::TopUnopened, errno, path}, std::nullopt;
    // The object owns the descriptor from here on, so the refusal on the next line closes it.
    OutputFolder folder(fd);
    if (!IsEmptyFolder(fd)) return error = {OutputFailure::TopNotEmpty, 0, path}, std::nullopt;
    return folder;
}

OutputFolder::~OutputFolder() {
    // A moved-from folder holds -1 and has nothing to close.
    if (fd_ >= 0) close(fd_);
}

std::optional<OutputFolder> OutputFolder::MakeFolder(const std::string& name, std::string& made,
                                                     OutputError& error) const {
    const int fd = MakeUnique(name, made, error, [&](const std::string& n) {
        if (mkdirat(fd_, n.c_str(), FOLDER_MODE) != 0) return -1;
        return openat(fd_, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    });
    if (fd < 0) return std::nullopt;
    return OutputFolder(fd);
}

int OutputFolder::MakeFile(const std::string& name, std::string& made, OutputError& error) const {
    return MakeUnique(name, made, error, [&](const std::string& n) {
        // O_EXCL makes creation fail with EEXIST when the name exists, even as a link, and that
        // sends MakeUnique on to the next number.
        return openat(fd_, n.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FILE_MODE);
    });
}

void OutputFolder::SetTime(const std::string& name, int64_t seconds) const {
    // The first time is the access time, left untouched by UTIME_OMIT; the second is the
    // modification time in whole seconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
    utimensat(fd_, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace host
