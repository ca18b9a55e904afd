// The updater's description file, as downloaded: its sections read the way
// the update check reads them, each listed file confined to the program
// folder and its version compared.
#include "fuzz/fuzz_input.h"
#include "updater/brannock_engine.h"
#include "updater/confined_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = FuzzInputFile(data, size, QStringLiteral("update.ini"));
    const QString root = FuzzFolder() + QStringLiteral("/program");
    for (const char* section : {"FileVer", "RegFile", "CloseFiles", "OpenFiles", "DeleteFiles", "NewEdit"}) {
        IniList list;
        if (!CBrannockEngine::ReadIniSection(path, list, QString::fromLatin1(section)))
            continue;
        for (const INI_INFO& entry : list) {
            ConfinedPath(root, entry.key);
            IsUserDataKey(entry.key);
            CompareVersionTexts(entry.value, QStringLiteral("4.61.0.1"));
        }
    }
    return 0;
}
