// The settings-file reader: a file from outside (a copied installation, a
// download) read by the profile calls and the section reader.
#include "fuzz/fuzz_input.h"
#include "platform/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = FuzzInputFile(data, size, QStringLiteral("settings.ini"));
    for (const char* section : {"Deployment", "Server", "", "a"}) {
        const QString name = QString::fromLatin1(section);
        ini::ReadSection(path, name);
        ini::ReadString(path, name, QStringLiteral("Address"), QStringLiteral("-"), 8);
        ini::ReadInt(path, name, QStringLiteral("Port"), -1);
    }
    return 0;
}
