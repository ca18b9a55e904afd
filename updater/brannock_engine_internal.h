#pragma once
// Small helpers shared by the update engine's files; not for callers.
#include "updater/companion_log.h"

#include <QCoreApplication>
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

// The engine writes its texts in Chinese; the window and the message boxes
// show them in the user's language. A text without a translation (a
// certificate refusal already translated, say) is shown as it is.
inline QString Shown(const QString& text) {
    return QCoreApplication::translate("CBrannockEngine", text.toUtf8().constData());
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
