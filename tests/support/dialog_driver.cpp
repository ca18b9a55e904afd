/*
 * Test helpers that drive Qt dialogs through real events and inspect what they show. Controls are
 * looked up by object name with Child, and text is fed in as key events. The text helpers walk
 * every child widget, either to collect the strings on show or to measure whether each text fits
 * its control. Width checks go through Drawn, so a text is measured without its mnemonic markers,
 * as it is painted.
 */
#include "tests/support/dialog_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The text a control draws: a single "&" marks the mnemonic and takes no room.
QString Drawn(const QString& text) {
    // Example: "&Save && Exit" becomes "Save & Exit". Doubled ampersands are parked as \x01 so
    // that removing the single ones leaves them, then they come back as one &.
    QString shown = text;
    shown.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    shown.remove(QLatin1Char('&'));
    shown.replace(QChar(1), QLatin1Char('&'));
    return shown;
}

// The widest line of `text` in the control's font.
int TextWidth(const QWidget& w, const QString& text) {
    int widest = 0;
    for (const QString& line : Drawn(text).split(QLatin1Char('\n')))
        widest = std::max(widest, w.fontMetrics().horizontalAdvance(line));
    return widest;
}

} // namespace

void Click(QWidget& dialog, const char* id) {
    // A missing button throws from Child instead of returning null.
    Child<QAbstractButton>(dialog, id)->click();
}

void Type(QLineEdit* edit, const QString& text) {
    for (const QChar c : text) {
        // Only a key press carrying the character as its text is sent, so the line edit inserts it
        // through its own key handling.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

void Fill(QWidget& dialog, std::initializer_list<std::pair<const char*, QString>> boxes) {
    for (const auto& [id, text] : boxes)
        Type(Child<QLineEdit>(dialog, id), text);
}

QStringList ShownTexts(QWidget& dialog) {
    QStringList texts{dialog.windowTitle()};
    // findChildren is recursive and also returns hidden widgets. Labels, buttons and group boxes
    // are exclusive branches, while combos and tables are checked on every widget.
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            texts << box->title();
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        }
        if (auto* table = qobject_cast<QTableWidget*>(w)) {
            for (int c = 0; c < table->columnCount(); ++c)
                texts << (table->horizontalHeaderItem(c) ? table->horizontalHeaderItem(c)->text()
                                                         : QString());
        }
    }
    return texts;
}

bool HasChinese(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // The three ranges are CJK Symbols and Punctuation, CJK Unified Ideographs, and Halfwidth
        // and Fullwidth Forms. Characters outside them, surrogate halves included, do not count.
        if ((u >= 0x3000 && u <= 0x303f) || (u >= 0x4e00 && u <= 0x9fff) || (u >= 0xff00 && u <= 0xffef))
            return true;
    }
    return false;
}

void SendKey(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text) {
    // Both events are delivered synchronously to the widget itself, the press before the release.
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(w, &release);
}

QStringList CutTexts(QWidget& window) {
    QStringList cut;
    // Adds an entry only when the need exceeds the room, e.g. "QLabel phone 'Phone' needs 80, has
    // 60".
    const auto report = [&](const QWidget* w, const QString& text, int needs, int has) {
        if (needs > has)
            cut << QStringLiteral("%1 %2 '%3' needs %4, has %5")
                       .arg(QLatin1String(w->metaObject()->className()), w->objectName(), text)
                       .arg(needs)
                       .arg(has);
    };
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // Hidden and zero-width widgets are skipped, so only what is on screen is measured.
        if (!w->isVisible() || w->width() <= 0)
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QString text = label->text();
            if (text.isEmpty() || Qt::mightBeRichText(text) || label->textFormat() == Qt::RichText)
                continue;
            // The usable room is the contents rect minus the label's margin on every side.
            const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                              -label->margin(), -label->margin());
            if (label->wordWrap()) {
                // A wrapped text needs the height its lines take at this width.
                report(label, text, label->heightForWidth(label->width()), label->height());
                // A single word longer than the line is cut all the same.
                for (const QString& word : Drawn(text).split(QRegularExpression(QStringLiteral("\\s+"))))
                    report(label, word, label->fontMetrics().horizontalAdvance(word), room.width());
            } else {
                // A negative indent counts as none.
                report(label, text, TextWidth(*label, text) + std::max(0, label->indent()), room.width());
            }
        } else if (auto* push = qobject_cast<QPushButton*>(w)) {
            if (push->text().isEmpty())
                continue;
            // The style's frame and margins around the text (and the icon beside it).
            const QStyle* style = push->style();
            // A button needs its text width plus the style's button margin plus a frame on each
            // side; an icon adds its width and 4 pixels of spacing.
            int needs = TextWidth(*push, push->text()) +
                        style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push) +
                        2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, push);
            if (!push->icon().isNull())
                needs += push->iconSize().width() + 4;
            report(push, push->text(), needs, push->width());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (!button->text().isEmpty())
                report(button, button->text(), button->sizeHint().width(), button->width());
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            if (!box->title().isEmpty())
                report(box, box->title(), box->minimumSizeHint().width(), box->width());
        }
    }
    return cut;
}

void MenuTexts(const QList<QAction*>& actions, QStringList& texts) {
    for (QAction* action : actions) {
        texts << action->text();
        // Submenus are walked depth first, so their items follow the action that opens them.
        if (action->menu())
            MenuTexts(action->menu()->actions(), texts);
    }
}

QStringList AllShownTexts(QWidget& window) {
    QStringList texts = ShownTexts(window);
    for (QHeaderView* header : window.findChildren<QHeaderView*>()) {
        // Only visible horizontal headers that have a model count. Table and tree headers are
        // QHeaderViews too, so their column names can appear here as well as in ShownTexts or the
        // tree loop.
        if (header->orientation() != Qt::Horizontal || !header->model() || !header->isVisibleTo(&window))
            continue;
        for (int c = 0; c < header->count(); ++c)
            texts << header->model()->headerData(c, Qt::Horizontal).toString();
    }
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    for (QTreeWidget* tree : window.findChildren<QTreeWidget*>())
        if (!tree->isHeaderHidden())
            for (int c = 0; c < tree->columnCount(); ++c)
                texts << tree->headerItem()->text(c);
    for (QMenu* menu : window.findChildren<QMenu*>())
        MenuTexts(menu->actions(), texts);
    return texts;
}
