#include "gui/widgets/input_limit.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <memory>

QString LimitEdit(const QString& before, const QString& after, int maxLength, int* cursor) {
    const qsizetype common = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < common && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < common - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const qsizetype inserted = after.size() - prefix - suffix;
    const qsizetype kept = after.size() - inserted; // what stays of the old text
    const qsizetype room = std::max<qsizetype>(0, maxLength - kept);
    if (inserted <= room) {
        if (cursor)
            *cursor = static_cast<int>(prefix + inserted);
        return after;
    }
    if (cursor)
        *cursor = static_cast<int>(prefix + room);
    return after.left(prefix) + after.mid(prefix, room) + after.right(suffix);
}

QString InputLimitText(int maxLength) {
    return QCoreApplication::translate("InputLimit", "此处最多可输入%1个字符。").arg(maxLength);
}

namespace {

constexpr int kLimitTipShownMs = 4000;

// The box's own tip, as a tool tip on hover; the same text is shown at once
// when an edit was cut.
void AnnounceLimit(QWidget* box, int maxLength) {
    if (box->toolTip().isEmpty())
        box->setToolTip(InputLimitText(maxLength));
}

// Shows the limit under the box for a few seconds. A window of its own, not
// QToolTip: that one goes at the next key press, which is exactly when the
// user types on at the limit.
void ShowLimitTip(QWidget* box, int maxLength) {
    auto* tip = box->findChild<QLabel*>(QLatin1String(kInputLimitTipName), Qt::FindDirectChildrenOnly);
    if (!tip) {
        tip = new QLabel(box, Qt::ToolTip | Qt::FramelessWindowHint);
        tip->setObjectName(QLatin1String(kInputLimitTipName));
        tip->setForegroundRole(QPalette::ToolTipText);
        tip->setBackgroundRole(QPalette::ToolTipBase);
        tip->setAutoFillBackground(true);
        tip->setMargin(3);
        auto* timer = new QTimer(tip);
        timer->setSingleShot(true);
        timer->setObjectName(QStringLiteral("hide"));
        QObject::connect(timer, &QTimer::timeout, tip, &QWidget::hide);
    }
    tip->setText(InputLimitText(maxLength));
    tip->adjustSize();
    tip->move(box->mapToGlobal(QPoint(0, box->height())));
    tip->show();
    tip->findChild<QTimer*>(QStringLiteral("hide"))->start(kLimitTipShownMs);
}

// The last two texts of a box, followed through every change, so an edit can
// be compared with the text before it whichever signal comes first.
struct TextHistory {
    QString previous;
    QString current;
    void changed(const QString& text) {
        previous = current;
        current = text;
    }
    const QString& before(const QString& edited) const { return edited == current ? previous : current; }
};

} // namespace

void LimitUserInput(QLineEdit* edit, int maxLength) {
    AnnounceLimit(edit, maxLength);
    auto history = std::make_shared<TextHistory>();
    history->current = edit->text();
    QObject::connect(edit, &QLineEdit::textChanged, edit,
                     [history](const QString& text) { history->changed(text); });
    // textEdited comes only from typing and pasting, never from setText.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, history, maxLength](const QString& text) {
        int cursor = 0;
        const QString limited = LimitEdit(history->before(text), text, maxLength, &cursor);
        if (limited == text)
            return;
        edit->setText(limited);
        edit->setCursorPosition(cursor);
        ShowLimitTip(edit, maxLength);
    });
}

namespace {
constexpr char kProgramSetting[] = "corvelaneProgramSetting";
}

void LimitUserInput(QPlainTextEdit* edit, int maxLength) {
    AnnounceLimit(edit, maxLength);
    auto history = std::make_shared<TextHistory>();
    history->current = edit->toPlainText();
    auto busy = std::make_shared<bool>(false);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, history, busy, maxLength] {
        const QString text = edit->toPlainText();
        if (*busy || edit->property(kProgramSetting).toBool() || text == history->current) {
            history->changed(text);
            return;
        }
        int cursor = 0;
        const QString limited = LimitEdit(history->current, text, maxLength, &cursor);
        if (limited != text) {
            *busy = true;
            edit->setPlainText(limited);
            QTextCursor c = edit->textCursor();
            c.setPosition(cursor);
            edit->setTextCursor(c);
            *busy = false;
            ShowLimitTip(edit, maxLength);
        }
        history->changed(limited);
    });
}

void SetProgramText(QPlainTextEdit* edit, const QString& text) {
    edit->setProperty(kProgramSetting, true);
    edit->setPlainText(text);
    edit->setProperty(kProgramSetting, false);
}
