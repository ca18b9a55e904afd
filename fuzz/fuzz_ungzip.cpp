// The updater's unpacking of a downloaded gzip file.
#include "fuzz/fuzz_input.h"
#include "updater/companion_utils.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = FuzzInputFile(data, size, QStringLiteral("download.gz"));
    const QString target = FuzzFolder() + QStringLiteral("/unpacked");
    UnGzipFile(target, path);
    QFile::remove(target);
    return 0;
}
