#include "platform/private_files.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Others' bits of a file or folder of this user, dropped through the open
// descriptor, so the file checked is the file changed.
bool NarrowOpen(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_uid != ::geteuid() || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)))
        return true;
    const mode_t mode = st.st_mode & 07777;
    if ((mode & 077) == 0)
        return true;
    return ::fchmod(fd, mode & ~static_cast<mode_t>(077)) == 0;
}

int NarrowEntry(const char* path, const struct stat*, int type, struct FTW*) {
    if (type != FTW_SL && type != FTW_SLN)
        NarrowToOwner(QFile::decodeName(path));
    return 0; // a failure on one entry does not stop the walk
}

} // namespace

int OpenPrivateFile(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CREAT | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0)
        return -1;
    if (!NarrowOpen(fd)) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

std::FILE* OpenPrivateStream(const QString& path, const char* mode) {
    int flags = 0;
    char streamMode[4] = {};
    switch (mode[0]) {
    case 'w':
        flags = O_WRONLY | O_TRUNC;
        break;
    case 'a':
        flags = O_WRONLY | O_APPEND;
        break;
    case 'r':
        flags = O_RDWR;
        break;
    default:
        errno = EINVAL;
        return nullptr;
    }
    streamMode[0] = mode[0];
    int n = 1;
    for (const char* p = mode + 1; *p; ++p) {
        if (*p == '+') {
            flags = (flags & ~(O_WRONLY | O_RDWR)) | O_RDWR;
            if (n < 2)
                streamMode[n++] = '+';
        } else if (*p == 'x') {
            flags |= O_EXCL;
        } else if (*p != 'b' && *p != 'e') {
            errno = EINVAL;
            return nullptr;
        }
    }
    if (mode[0] == 'r' && std::strchr(mode, '+') == nullptr) {
        errno = EINVAL; // a private file is made for writing
        return nullptr;
    }
    const int fd = OpenPrivateFile(path, flags);
    if (fd < 0)
        return nullptr;
    std::FILE* stream = ::fdopen(fd, streamMode);
    if (!stream)
        ::close(fd);
    return stream;
}

bool CreatePrivateEmptyFile(const QString& path) {
    const int fd = OpenPrivateFile(path, O_WRONLY | O_TRUNC);
    return fd >= 0 && ::close(fd) == 0;
}

QString FolderPathToCreate(const QString& path) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

bool CreatePrivateFolder(const QString& path) {
    const QString p = FolderPathToCreate(path);
    if (p.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(p);
    for (qsizetype i = 1; i <= native.size(); ++i) {
        if (i < native.size() && native.at(i) != '/')
            continue;
        const QByteArray prefix = native.left(i);
        if (::mkdir(prefix.constData(), kPrivateFolderMode) == 0) {
            // An unusual umask may take the owner's own bits as well.
            ::chmod(prefix.constData(), kPrivateFolderMode);
        } else if (errno != EEXIST) {
            // A missing parent the user may not create is fine as long as
            // the folder itself turns out to exist.
            if (i == native.size())
                return false;
        }
    }
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool NarrowToOwner(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        const bool ok = NarrowOpen(fd);
        ::close(fd);
        return ok;
    }
    if (errno == ENOENT || errno == ELOOP)
        return true; // gone, or a link
    // The owner may have taken away their own read permission: fall back on
    // the name, still never through a link.
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT;
    if (st.st_uid != ::geteuid() || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) || (st.st_mode & 077) == 0)
        return true;
    return ::chmod(native.constData(), st.st_mode & 07777 & ~static_cast<mode_t>(077)) == 0;
}

void NarrowTreeToOwner(const QString& folder) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(folder);
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    ::nftw(native.constData(), &NarrowEntry, 16, FTW_PHYS);
}

mode_t UmaskFileMode() {
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value) & 0777;
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

bool GiveUmaskMode(const QString& path) {
    return ::chmod(QFile::encodeName(path).constData(), UmaskFileMode()) == 0;
}
