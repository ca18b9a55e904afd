#pragma once
// Shared by the files of the MMS composer; not for other windows.
#include <QString>

// `text` with its "%d" put as `n`.
inline QString MmsNumbered(QString text, int n) {
    return text.replace(QLatin1String("%d"), QString::number(n));
}
