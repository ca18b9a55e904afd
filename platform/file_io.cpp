/*
 * WriteAll loops until every byte of a buffer is written; FolderEntryNames lists a folder through
 * a duplicate of the caller's descriptor.
 */
#include "platform/file_io.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

bool WriteAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR)
            continue;
        // Interrupted calls are retried; a zero-byte write counts as failure so the loop cannot
        // spin.
        if (w <= 0)
            return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool FolderEntryNames(int dirFd, std::vector<std::string>& names) {
    names.clear();
    // A descriptor of its own for the listing: closedir closes it, and the
    // caller's stays open.
    const int listing = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        return false;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return false;
    }
    ::rewinddir(dir);
    // Rewound first, because the duplicate shares dirFd's position, which an earlier listing may
    // have moved.
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    ::closedir(dir);
    return true;
}
