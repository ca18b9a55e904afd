// The .mms reader: the file checked whole, then its parts written into a
// folder of their own, which is emptied after every input.
#include "channels/mms_file.h"
#include "fuzz/fuzz_input.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = FuzzInputFile(data, size, QStringLiteral("input.mms"));
    const QString parts = FuzzFolder() + QStringLiteral("/parts");
    QDir().mkpath(parts);
    QString title;
    std::vector<MMSCONTENT> frames;
    ImportMms(path, &title, &frames, parts);
    QDir(parts).removeRecursively();
    return 0;
}
