/*
 * Deletes leftover temporary files from one folder. A name counts as temporary when it is a
 * pattern's base, then its suffix, then (for a random pattern) six letters or digits. The folder
 * is opened without following a link and listed once. Each matching name is checked and unlinked
 * relative to that descriptor, and the names actually removed are returned.
 */
#include "platform/stale_temporaries.h"

#include "platform/file_io.h"

#include <QFile>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRandomLength = 6;

bool IsMkstempChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
}

} // namespace

// With base "book", suffix ".tmp" and random set, "book.tmpAb3xY9" loses "Ab3xY9", then ".tmp",
// and "book" equals the base. An empty base takes any non-empty rest, so ".tmp" alone never
// matches.
bool IsTemporaryName(const QString& name, const TemporaryName& pattern) {
    QStringView rest(name);
    if (pattern.random) {
        if (rest.size() < kRandomLength)
            return false;
        for (QChar c : rest.right(kRandomLength))
            if (!IsMkstempChar(c))
                return false;
        rest.chop(kRandomLength);
    }
    if (!rest.endsWith(pattern.suffix))
        return false;
    rest.chop(pattern.suffix.size());
    return pattern.base.isEmpty() ? !rest.isEmpty() : rest == pattern.base;
}

QStringList RemoveTemporaries(const QString& folder, const std::vector<TemporaryName>& patterns) {
    return RemoveTemporaries(folder, [&patterns](const QString& name) {
        for (const TemporaryName& pattern : patterns)
            if (IsTemporaryName(name, pattern))
                return true;
        return false;
    });
}

QStringList RemoveTemporaries(const QString& folder,
                              const std::function<bool(const QString& name)>& isTemporary) {
    QStringList removed;
    const int dirFd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A missing folder, or a folder given as a symbolic link, removes nothing.
    if (dirFd < 0)
        return removed;
    std::vector<std::string> names;
    FolderEntryNames(dirFd, names);
    for (const std::string& name : names) {
        if (!isTemporary(QFile::decodeName(QByteArray::fromStdString(name))))
            continue;
        struct stat st {};
        // Only a regular file is removed, never through a link, so a link or folder with a
        // matching name stays. A failure on one name skips it.
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            ::unlinkat(dirFd, name.c_str(), 0) == 0)
            removed << QFile::decodeName(QByteArray::fromStdString(name));
    }
    ::close(dirFd);
    return removed;
}
