// Runs a fuzz target once over each file of its corpus, without libFuzzer:
// the regression run of the test command, so an input that once broke a
// parser keeps being read by every build.
#include "fuzz/fuzz_input.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus folder or file>...\n", argv[0]);
        return 2;
    }
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const QFileInfo info(QString::fromLocal8Bit(argv[i]));
        QStringList paths;
        if (info.isDir()) {
            for (const QFileInfo& f : QDir(info.filePath()).entryInfoList(QDir::Files, QDir::Name))
                paths << f.filePath();
        } else if (info.isFile()) {
            paths << info.filePath();
        } else {
            std::fprintf(stderr, "%s: no such file or folder\n", argv[i]);
            return 2;
        }
        for (const QString& path : paths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "%s: cannot be read\n", qPrintable(path));
                return 2;
            }
            const QByteArray bytes = file.readAll();
            std::fprintf(stderr, "%s (%lld bytes)\n", qPrintable(path), static_cast<long long>(bytes.size()));
            // A copy of its own, so a read past the end is past the allocation.
            std::vector<uint8_t> input(bytes.begin(), bytes.end());
            LLVMFuzzerTestOneInput(input.data(), input.size());
            ++files;
        }
    }
    if (files == 0) {
        std::fprintf(stderr, "no input to run\n");
        return 2;
    }
    std::fprintf(stderr, "%d inputs run\n", files);
    return 0;
}
