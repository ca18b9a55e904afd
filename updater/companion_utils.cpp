/*
 * Gives the updater its Linux file, process and archive helpers. Folder removal walks by
 * descriptors, so links are deleted rather than entered. Process lookup scans /proc for the
 * current user's processes whose executable matches a path, and EndProcessesOf uses it to stop
 * them in stages. The gzip helpers share one inflate loop that accepts exactly one member under an
 * output limit, fed either from a file or from memory.
 */
#include "updater/companion_utils.h"

#include "platform/file_io.h"

#include <QDir>
#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

bool RemoveTree(int parentFd, const char* name) {
    struct stat st {};
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parentFd, name, 0) == 0;
    // O_NOFOLLOW|O_DIRECTORY: a folder swapped for a link is not entered.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<std::string> entries;
    const bool listed = FolderEntryNames(fd, entries);
    // Failures of single entries are not checked here. Any entry left behind makes the final
    // AT_REMOVEDIR fail, which reports the whole tree as not removed.
    for (const std::string& entry : entries)
        RemoveTree(fd, entry.c_str());
    ::close(fd);
    if (!listed)
        return false;
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

QString ExeOf(pid_t pid) {
    char buf[4096];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    // One byte is kept free and the returned length is used directly, since readlink does not
    // terminate the string. An unreadable link, as for a vanished process, gives an empty name.
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0)
        return QString();
    QString exe = QFile::decodeName(QByteArray(buf, static_cast<qsizetype>(n)));
    // The kernel appends " (deleted)" when the running file was unlinked or replaced. Stripping
    // those 10 characters lets a process still running the old program match its path.
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(10);
    return exe;
}

bool Owned(pid_t pid) {
    struct stat st {};
    const std::string dir = "/proc/" + std::to_string(pid);
    // Ownership is judged by the owner of /proc/<pid>, compared with the real user id.
    return ::stat(dir.c_str(), &st) == 0 && st.st_uid == ::getuid();
}

} // namespace

bool CreateFolderPath(const QString& path) {
    QString p = path;
    // Backslashes are taken as separators and one trailing slash is dropped; relative paths are
    // refused.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (!p.startsWith(QLatin1Char('/')))
        return false;
    struct stat st {};
    if (::stat(Native(p).constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    // Parents are created first, recursively: for /a/b/c with only /a present, /a/b is made, then
    // /a/b/c. EEXIST counts as success, so a concurrent creator does not fail the call.
    if (slash > 0 && !CreateFolderPath(p.left(slash)))
        return false;
    return ::mkdir(Native(p).constData(), 0755) == 0 || errno == EEXIST;
}

bool DeleteFolder(const QString& path) {
    QString p = path;
    // Trailing slashes are trimmed so that a link at the path is removed itself instead of being
    // resolved to its target.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const QByteArray native = Native(p);
    const bool ok = RemoveTree(AT_FDCWD, native.constData());
    struct stat st {};
    // Success requires the path to be gone afterwards, checked with lstat.
    return ok && ::lstat(native.constData(), &st) != 0;
}

std::vector<pid_t> FindProcessByName(const QString& executablePath) {
    std::vector<pid_t> found;
    if (executablePath.isEmpty())
        return found;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return found;
    const pid_t self = ::getpid();
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // Only purely numeric entries are processes, and the updater itself is never returned.
        if (pid <= 0 || *end != '\0' || pid == self)
            continue;
        // Matching is by exact executable path, and only processes of the same user are
        // considered.
        if (Owned(static_cast<pid_t>(pid)) && ExeOf(static_cast<pid_t>(pid)) == executablePath)
            found.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return found;
}

bool EndProcessesOf(const QString& executablePath, int graceMs, int limitMs) {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    bool killed = false;
    for (;;) {
        const std::vector<pid_t> pids = FindProcessByName(executablePath);
        if (pids.empty())
            return true;
        const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - start).count();
        if (elapsed >= limitMs)
            return false;
        // Each round, 100 ms apart, lists the processes again. Before graceMs they get SIGTERM
        // once, in the first round only. From graceMs on, each remaining one gets SIGKILL every
        // round, and at limitMs the call gives up with false. Example: graceMs 2000 and limitMs
        // 5000 give one SIGTERM, then SIGKILL from 2 s, and false if any remain after 5 s.
        const int sig = elapsed >= graceMs ? SIGKILL : SIGTERM;
        for (pid_t pid : pids) {
            if (sig == SIGKILL || !killed)
                ::kill(pid, sig);
        }
        killed = true;
        std::this_thread::sleep_for(milliseconds(100));
    }
}

QString GetTimeString(std::time_t time) {
    std::tm tm{};
    if (!localtime_r(&time, &tm))
        return QString();
    char buf[128];
    // The time uses underscores instead of colons so the text fits in file names; a failed
    // conversion gives an empty string.
    const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H_%M_%S", &tm);
    return n == 0 ? QString() : QString::fromLatin1(buf, static_cast<qsizetype>(n));
}

namespace {

// Inflates exactly one gzip member read through `read` (bytes read, 0 at the
// end, -1 on error) into `write`, at most `limit` bytes. zlib's gz* reader
// would go on into a second member and skip trailing garbage; here both are
// refused, so the bytes checked are all the bytes there are.
bool InflateOneMember(const std::function<ssize_t(unsigned char*, size_t)>& read,
                      const std::function<bool(const char*, size_t)>& write, qint64 limit) {
    z_stream zs{};
    if (::inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) // 16: a gzip header only, never zlib or raw data
        return false;
    unsigned char in[16384];
    unsigned char out[65536];
    qint64 written = 0;
    bool ok = true;
    bool ended = false;
    while (ok && !ended) {
        // New input is read only when zlib has consumed the previous block. Running out of data
        // before the member ends is an error.
        if (zs.avail_in == 0) {
            const ssize_t n = read(in, sizeof in);
            if (n <= 0) { // an error, or the data ends inside the member
                ok = false;
                break;
            }
            zs.next_in = in;
            zs.avail_in = static_cast<uInt>(n);
        }
        // The inner loop repeats while inflate fills the whole output buffer, because more output
        // may still be pending for the same input.
        do {
            zs.next_out = out;
            zs.avail_out = sizeof out;
            const int rc = ::inflate(&zs, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible with the current buffers, so the
            // loop reads more input instead of failing.
            if (rc == Z_STREAM_END)
                ended = true;
            else if (rc != Z_OK && rc != Z_BUF_ERROR)
                ok = false;
            const auto produced = static_cast<qint64>(sizeof out - zs.avail_out);
            // The limit is checked before writing, so no byte beyond `limit` reaches `write`.
            // Comparing with the remaining room avoids overflowing the sum.
            if (produced > limit - written)
                ok = false;
            if (!ok)
                break;
            if (produced > 0 && !write(reinterpret_cast<const char*>(out), static_cast<size_t>(produced)))
                ok = false;
            written += produced;
        } while (ok && !ended && zs.avail_out == 0);
    }
    ::inflateEnd(&zs);
    // An empty result is refused along with errors.
    if (!ok || written == 0)
        return false;
    // Nothing may follow the member: neither garbage nor a second member.
    if (zs.avail_in != 0)
        return false;
    // A one-byte probe must hit a clean end (0); a further byte, or a read error (-1), fails the
    // call.
    unsigned char probe[1];
    return read(probe, sizeof probe) == 0;
}

} // namespace

bool UnGzipFile(const QString& targetPath, const QString& gzipPath, const UnGzipLimits& limits) {
    const QByteArray target = Native(targetPath);
    const int in = ::open(Native(gzipPath).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    ::unlink(target.constData()); // a planted link is replaced, never followed
    // The output starts as 0600 and keeps that mode.
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    // Bounded by the fixed cap and by what the disk can spare.
    qint64 limit = limits.maxOutput;
    struct statvfs vfs {};
    if (::fstatvfs(out, &vfs) == 0) {
        const auto blocks = static_cast<unsigned long long>(vfs.f_bavail);
        const auto blockSize = static_cast<unsigned long long>(vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize);
        const unsigned long long available =
            blockSize != 0 && blocks > (1ULL << 62) / blockSize ? (1ULL << 62) : blocks * blockSize;
        const qint64 room = static_cast<qint64>(available) - limits.diskReserve;
        limit = std::min(limit, std::max<qint64>(room, 0));
    }
    auto readFile = [in](unsigned char* buf, size_t size) -> ssize_t {
        for (;;) {
            // Reads interrupted by a signal are retried; other errors and the end of the file
            // reach the inflate loop as -1 or 0.
            const ssize_t n = ::read(in, buf, size);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    };
    auto writeFile = [out](const char* p, size_t n) { return WriteAll(out, p, n); };
    bool ok = InflateOneMember(readFile, writeFile, limit);
    ::close(in);
    // A failing close counts, since it can report a delayed write error, and any failure removes
    // the partial output.
    if (::close(out) != 0)
        ok = false;
    if (!ok) {
        ::unlink(target.constData());
        return false;
    }
    return true;
}

bool UnGzipBytes(const char* data, size_t size, QByteArray* out, qint64 maxOutput) {
    out->clear();
    size_t offset = 0;
    // The memory reader hands out the next part of `data` and returns 0 once it is used up.
    auto readBuffer = [&](unsigned char* buf, size_t want) -> ssize_t {
        const size_t n = std::min(want, size - offset);
        if (n > 0)
            std::memcpy(buf, data + offset, n);
        offset += n;
        return static_cast<ssize_t>(n);
    };
    auto append = [out](const char* p, size_t n) {
        out->append(p, static_cast<qsizetype>(n));
        return true;
    };
    if (InflateOneMember(readBuffer, append, maxOutput))
        return true;
    // On failure `out` is emptied again, so a caller never sees partial output.
    out->clear();
    return false;
}

std::string UrlEncodePath(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes at or above 0x80, control bytes, DEL, space, '"', '#' and '%' are percent-encoded
        // with uppercase hex. '/' and the other ASCII bytes pass unchanged, so path separators
        // survive. Example: "a b#" becomes "a%20b%23".
        if (c >= 0x80 || c < 0x20 || c == 0x7F || c == ' ' || c == '"' || c == '#' || c == '%') {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 0x0F]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}
