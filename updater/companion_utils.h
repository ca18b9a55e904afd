#pragma once
// Small services of the companion programs: folders, processes, the time
// text of backup folders, gzip unpacking and the encoding of download paths.
// All fail quietly: false or an empty result, never a message.
#include <QByteArray>
#include <QString>

#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Creates `path` and its missing parents ("\" read as "/", one trailing
// separator dropped). Only absolute paths: a relative one creates nothing.
// True when the folder exists afterwards.
bool CreateFolderPath(const QString& path);

// Removes the folder with everything in it. Links are removed, never what
// they point to; a link given as `path` is removed itself. True when the
// folder itself is gone.
bool DeleteFolder(const QString& path);

// The processes of this user whose executable (/proc/<pid>/exe, " (deleted)"
// dropped) is exactly `executablePath`; never this process, never pid 0.
std::vector<pid_t> FindProcessByName(const QString& executablePath);

// Ends the processes of `executablePath` (FindProcessByName): SIGTERM, then
// SIGKILL for those still there after `graceMs`; gives up after `limitMs`.
// True when none is left.
bool EndProcessesOf(const QString& executablePath, int graceMs = 3000, int limitMs = 5000);

// The local time as "%Y-%m-%d %H_%M_%S"; empty when it cannot be converted.
QString GetTimeString(std::time_t time);

// The most an unpacked file may hold. The largest files an update ships
// (the programs, the libraries, a template database) are a few tens of MiB;
// 512 MiB leaves room for them to grow tenfold while a download, capped at
// 1 GiB packed, can no longer unpack into a terabyte.
constexpr qint64 kUnGzipMaxOutput = qint64(512) << 20;
// Kept free on the target's disk: the programs must still be able to write
// their logs and database after an update.
constexpr qint64 kUnGzipDiskReserve = qint64(64) << 20;

struct UnGzipLimits {
    qint64 maxOutput = kUnGzipMaxOutput;
    qint64 diskReserve = kUnGzipDiskReserve;
};

// Unpacks the gzip file `gzipPath` into `targetPath` (created anew, no link
// followed). True only for exactly one complete gzip member with nothing
// after it, at least one byte and at most `limits.maxOutput` bytes written,
// and the target's disk keeping `limits.diskReserve` bytes free; otherwise
// the target is removed.
bool UnGzipFile(const QString& targetPath, const QString& gzipPath, const UnGzipLimits& limits = {});

// The same check on bytes in memory: true with `out` holding the unpacked
// bytes (at most `maxOutput`), false with `out` emptied.
bool UnGzipBytes(const char* data, size_t size, QByteArray* out, qint64 maxOutput = kUnGzipMaxOutput);

// A request path's bytes for the wire: bytes of 0x80 and above, control
// bytes, the blank (as "%20"), '"', '#' and '%' become "%XX"; the rest stays.
std::string UrlEncodePath(std::string_view bytes);
