#pragma once
// Small helpers shared by the update engine's files; not for callers.
#include "updater/companion_log.h"

#include <QFile>
#include <QString>

#include <sys/stat.h>

namespace brannock {

inline void Log(const QString& text) {
    companion::LogWriteW(text);
}
inline QString Esc(const QString& text) {
    return companion::LogEscapeW(text);
}

inline bool EndsWithNoCase(const QString& text, const char* tail) {
    return text.endsWith(QLatin1String(tail), Qt::CaseInsensitive);
}

inline bool Exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

inline bool IsRegularFile(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

inline QString Slashes(QString text) {
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return text;
}

} // namespace brannock
