/*
 * Carries out file replacement for the updater with plain POSIX calls. ReplaceFileWith creates a
 * temporary file beside the target, lets the caller fill it, sets its mode, syncs it and renames
 * it over the target. CopyFileContents and MoveNoReplace copy and move single files without
 * following links. RemoveReplacementLeftovers walks the installation folder to delete temporaries
 * with the same ".new-" suffix left by an interrupted replacement, so the writer and the cleaner
 * share that suffix.
 */
#include "updater/companion_replace.h"

#include "platform/file_io.h"
#include "platform/stale_temporaries.h"
#include "updater/confined_path.h"

#include <QFile>

#include <string>
#include <vector>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray NativeName(const QString& path) {
    return QFile::encodeName(path);
}

constexpr const char* kReplacementSuffix = ".new-";
// Deeper than any folder an update installs into; a loop of folders cannot
// arise (links are not entered), this only bounds the work.
constexpr int kMaxLeftoverDepth = 16;

// The real folders (never links) directly in `folder`.
QStringList SubFolders(const QString& folder) {
    QStringList out;
    // O_NOFOLLOW and O_DIRECTORY make the open fail when `folder` is a link or not a folder, which
    // yields an empty list.
    const int fd = ::open(NativeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return out;
    std::vector<std::string> names;
    FolderEntryNames(fd, names);
    for (const std::string& name : names) {
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW keeps links to folders out of the list, so the walk never leaves the
        // tree.
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            out << QFile::decodeName(QByteArray::fromStdString(name));
    }
    ::close(fd);
    return out;
}

void RemoveLeftoversBelow(const QString& root, const QString& relative, int depth, QStringList& removed) {
    const QString folder = relative.isEmpty() ? root : root + QLatin1Char('/') + relative;
    const QString prefix = relative.isEmpty() ? QString() : relative + QLatin1Char('/');
    // Temporaries in this folder are removed first. Their names come back relative to it and get
    // the prefix, so results stay relative to root.
    for (const QString& name :
         RemoveTemporaries(folder, {TemporaryName{QString(), QLatin1String(kReplacementSuffix), true}}))
        removed << prefix + name;
    // The root is depth 0, so folders up to 16 levels below it are cleaned and deeper ones are not
    // entered.
    if (depth >= kMaxLeftoverDepth)
        return;
    for (const QString& sub : SubFolders(folder)) {
        // The user's data folders are skipped only at the top level.
        if (relative.isEmpty() && IsUserDataKey(sub))
            continue;
        RemoveLeftoversBelow(root, prefix + sub, depth + 1, removed);
    }
}

} // namespace

mode_t NewFileMode(const QString& path) {
    const int fd = ::open(NativeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0644;
    // Only the first four bytes decide: the ELF magic or a "#!" line marks the content executable.
    // An unreadable or shorter file gets 0644.
    char head[4] = {};
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n >= 4 && head[0] == '\x7f' && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
        return 0755;
    if (n >= 2 && head[0] == '#' && head[1] == '!')
        return 0755;
    return 0644;
}

bool ReplaceFileWith(const QString& target, const std::function<bool(const QString& temporary)>& fill) {
    const QByteArray native = NativeName(target);
    // The temporary file sits in the target's own folder, so the final rename stays on one file
    // system and replaces the target in one step.
    QByteArray pattern = native + kReplacementSuffix + "XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return false;
    ::close(fd);
    const QString temporary = QFile::decodeName(pattern);
    auto fail = [&] {
        ::unlink(pattern.constData());
        return false;
    };
    if (!fill(temporary))
        return fail();
    struct stat old {};
    // An existing regular target passes on its permission bits, including set-id and sticky bits.
    // Otherwise the mode is judged from the new content.
    const mode_t mode = ::lstat(native.constData(), &old) == 0 && S_ISREG(old.st_mode)
                            ? (old.st_mode & 07777)
                            : NewFileMode(temporary);
    // Reopening with O_NOFOLLOW refuses a link left at the temporary path, and fsync puts the data
    // on disk before the rename makes it visible.
    const int written = ::open(pattern.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (written < 0)
        return fail();
    const bool synced = ::fchmod(written, mode) == 0 && ::fsync(written) == 0;
    ::close(written);
    if (!synced || ::rename(pattern.constData(), native.constData()) != 0)
        return fail();
    return true;
}

bool CopyFileContents(const QString& from, const QString& to) {
    const int in = ::open(NativeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    const QByteArray target = NativeName(to);
    ::unlink(target.constData());
    // The copy starts as 0600 and gets the source's mode only after all bytes are written.
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!WriteAll(out, buf, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    // Errors from fchmod and close both count, and a failed copy removes the partial target.
    ok = ::fchmod(out, st.st_mode & 07777) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok)
        ::unlink(target.constData());
    return ok;
}

bool MoveNoReplace(const QString& from, const QString& to) {
    // RENAME_NOREPLACE makes the existence check and the move a single step; an existing `to`
    // makes the call fail.
    return ::renameat2(AT_FDCWD, NativeName(from).constData(), AT_FDCWD, NativeName(to).constData(),
                       RENAME_NOREPLACE) == 0;
}

QStringList RemoveReplacementLeftovers(const QString& folder) {
    QStringList removed;
    RemoveLeftoversBelow(folder, QString(), 0, removed);
    return removed;
}
