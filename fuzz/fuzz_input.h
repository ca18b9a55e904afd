#pragma once
// Shared by the fuzz targets: the parsers that read a path get the input as
// a file in a folder of the process's own, which goes away with it.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The libFuzzer entry point every target defines.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

inline const QString& FuzzFolder() {
    static const QTemporaryDir dir;
    if (!dir.isValid())
        std::abort(); // a run that cannot write its input tests nothing
    static const QString path = dir.path();
    return path;
}

// Writes the bytes to `name` in the folder (replacing it) and returns its path.
inline QString FuzzInputFile(const uint8_t* data, size_t size, const QString& name) {
    const QString path = FuzzFolder() + u'/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
            static_cast<qint64>(size))
        std::abort();
    return path;
}
