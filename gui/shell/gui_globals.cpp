/*
 * Holds the window side's shared logo icon and dialog fonts. SetSharedFonts derives all three
 * fonts from one language id. LoadLogoIcon picks one picture out of an icon file, scales it to 30
 * by 30 and stores it; it registers, once, a post routine that empties the icon when the
 * application is torn down.
 */
#include "gui/shell/gui_globals.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <algorithm>

QIcon g_hLogoIcon;
QFont g_fontBold;
QFont g_fontNormal;
QFont g_fontLabel;

void SetSharedFonts(int languageId) {
    // Only the low ten bits count: 1033 & 0x3FF is 9, so 1033 is English, as is any id with the
    // same low bits.
    const bool english = (languageId & 0x3FF) == 9;
    QFont normal;
    if (english) {
        normal.setStyleHint(QFont::SansSerif);
        normal.setFamily(QStringLiteral("Sans Serif"));
        normal.setPixelSize(14);
    } else {
        normal.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
        normal.setPixelSize(12);
    }
    normal.setWeight(QFont::Normal);
    g_fontNormal = normal;
    g_fontLabel = normal;
    g_fontBold = normal;
    // English keeps the bold font at normal weight; only the Chinese set is really bold.
    if (!english)
        g_fontBold.setWeight(QFont::Bold);
}

namespace {
constexpr int kLogoSize = 30;
constexpr int kMaxIconImages = 64;

// Pixmaps belong to the GUI application: the icon is dropped before it goes.
void ReleaseLogoIcon() {
    g_hLogoIcon = QIcon();
}
} // namespace

bool LoadLogoIcon(const QString& path) {
    // Registered at most once, and only once an application object exists to run it.
    static bool releaseRegistered = false;
    if (!releaseRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(ReleaseLogoIcon);
        releaseRegistered = true;
    }
    g_hLogoIcon = QIcon();
    // An icon file holds several sizes: take the smallest that is at least
    // 30 pixels wide, else the largest.
    QImageReader reader(path);
    QImage image;
    const int count = std::min(reader.imageCount(), kMaxIconImages);
    // At least one image is read even when the reader reports no count. With widths 16, 32, 48: 16
    // is taken first, 32 replaces it because 16 is under 30, and 48 loses to the smaller fitting
    // 32.
    for (int i = 0; i < std::max(count, 1); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QImage candidate = reader.read();
        if (candidate.isNull())
            continue;
        const bool fits = candidate.width() >= kLogoSize;
        const bool better =
            image.isNull() || (fits ? image.width() < kLogoSize || candidate.width() < image.width()
                                    : image.width() < kLogoSize && candidate.width() > image.width());
        if (better)
            image = candidate;
    }
    if (image.isNull())
        return false;
    image = image.scaled(kLogoSize, kLogoSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    g_hLogoIcon = QIcon(QPixmap::fromImage(image));
    return true;
}
