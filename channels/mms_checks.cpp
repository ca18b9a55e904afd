/*
 * Measures how large an MMS is and checks its picture and sound files against a byte limit.
 * MmsTextBytes counts text as its GBK-encoded bytes. MmsSizeBytes adds each frame's text to the
 * sizes of its readable files. MmsSizeText formats that total for display. CheckMmsFiles walks the
 * frames, numbering them from 1. It collects one translated message for each file that cannot be
 * opened or is over the limit, and one more when the whole message is over it.
 */
#include "channels/mms_checks.h"

#include "platform/encoding.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString ChecksTr(const char* text) {
    return QCoreApplication::translate("MmsChecks", text);
}

// The size of a file that opens for reading, or -1.
qint64 OpenableSize(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return -1;
    return info.size();
}

} // namespace

qint64 MmsTextBytes(const QString& text) {
    return static_cast<qint64>(enc::ToGbk(text).size());
}

qint64 MmsSizeBytes(const std::vector<MMSCONTENT>& frames) {
    qint64 total = 0;
    for (const MMSCONTENT& frame : frames) {
        total += MmsTextBytes(frame.text);
        // A path that does not open adds nothing, because max with 0 turns its -1 into 0.
        for (const QString* path : {&frame.picturePath, &frame.soundPath})
            if (!path->isEmpty())
                total += std::max<qint64>(0, OpenableSize(*path));
    }
    return total;
}

QString MmsSizeText(const std::vector<MMSCONTENT>& frames) {
    const qint64 total = MmsSizeBytes(frames);
    // Integer division rounds the kilobytes down: 3000 bytes is shown as 2.
    return ChecksTr("%1字节,约%2KB").arg(total).arg(total / 1024);
}

MmsSizeReport CheckMmsFiles(const std::vector<MMSCONTENT>& frames, qint64 limitBytes, bool countText,
                            bool skipFieldPaths) {
    MmsSizeReport report;
    // The limit in whole kilobytes, used only in messages: 51200 bytes gives 50.
    const qint64 limitK = limitBytes / 1024;
    int number = 0;
    for (const MMSCONTENT& frame : frames) {
        ++number;
        // When countText is false, only file bytes count toward the total.
        if (countText)
            report.totalBytes += MmsTextBytes(frame.text);
        struct Part {
            const QString& path;
            const char* notOpened;
            const char* tooLarge;
        } parts[] = {{frame.picturePath, QT_TRANSLATE_NOOP("MmsChecks", "第%1帧图片文件打开失败"),
                      QT_TRANSLATE_NOOP("MmsChecks", "第%1帧图片大小超过%2K")},
                     {frame.soundPath, QT_TRANSLATE_NOOP("MmsChecks", "第%1帧声音文件打开失败"),
                      QT_TRANSLATE_NOOP("MmsChecks", "第%1帧声音文件大小超过%2K")}};
        for (const Part& part : parts) {
            // With skipFieldPaths, a path containing "<%" is neither opened nor counted.
            if (part.path.isEmpty() || (skipFieldPaths && part.path.contains(QLatin1String("<%"))))
                continue;
            const qint64 size = OpenableSize(part.path);
            // A file that fails to open adds nothing to the total.
            if (size < 0) {
                report.problems.push_back(ChecksTr(part.notOpened).arg(number));
                continue;
            }
            report.totalBytes += size;
            // A file exactly at the limit passes; only a larger one is reported.
            if (size > limitBytes)
                report.problems.push_back(ChecksTr(part.tooLarge).arg(number).arg(limitK));
        }
    }
    // Checked once after all frames, so this message can come on top of the per-file ones.
    if (report.totalBytes > limitBytes)
        report.problems.push_back(ChecksTr("本条彩信超过%1K").arg(limitK));
    return report;
}
