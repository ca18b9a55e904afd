/*
 * Shared dialog helpers: edit-box checks that warn through ShowMessageBox and return false so the
 * caller stays put, yes/no questions answered as bools, key swallowing, tray balloons passed
 * through a replaceable presenter, and geometry for title widths, two-line labels and placing a
 * window beside its owner. The only shared state is g_trayIcon and the presenter, which
 * ShowTrayBalloon reads on the GUI thread.
 */
#include "gui/widgets/widget_helpers.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>

#include "core/helpers.h"
#include "core/string_table.h"

#include "platform/msgbox.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

QSystemTrayIcon* g_trayIcon = nullptr;

namespace {
void PresentOnTray(QSystemTrayIcon& icon, const QString& title, const QString& text) {
    if (QSystemTrayIcon::isSystemTrayAvailable())
        icon.showMessage(title, text, QSystemTrayIcon::Information, 300);
}
// Used on the GUI thread only.
TrayBalloonPresenter g_balloonPresenter = &PresentOnTray;
} // namespace

TrayBalloonPresenter SetTrayBalloonPresenter(TrayBalloonPresenter presenter) {
    // The swap leaves the new presenter in the global and the old one in `presenter`, which is
    // returned; an empty function falls back to the default, so passing {} restores PresentOnTray
    // and still hands back what was installed.
    std::swap(g_balloonPresenter, presenter);
    if (!g_balloonPresenter)
        g_balloonPresenter = &PresentOnTray;
    return presenter;
}

namespace {
constexpr char kControlIdProperty[] = "controlId";

QString TrWidgetHelpers(const char* text) {
    return QCoreApplication::translate("WidgetHelpers", text);
}

// A null edit gives false with no message. Only the check trims: "  x " passes with its spaces
// kept, while a box of blanks alone is warned about, cleared and focused.
template <typename Edit> bool CheckNotEmpty(Edit* edit, const QString& text) {
    if (!edit)
        return false;
    if (!text.trimmed().isEmpty())
        return true;
    ShowMessageBox(TrWidgetHelpers("内容不能为空."), mb::Ok | mb::IconWarning);
    edit->clear();
    edit->setFocus();
    return false;
}

bool IsNumberListChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || u == u'\r' || u == u'\n' || u == u' ';
}

// QPlainTextEdit and QTextEdit share the calls used here but no base class.
template <typename Edit> bool CheckNumberList(Edit* edit) {
    if (!edit)
        return false;
    QString text = edit->toPlainText();
    if (text.contains(QLatin1Char(','))) {
        text.replace(QLatin1Char(','), QLatin1Char('\n'));
        // Text without commas is never written back, so the caret stays where the user left it;
        // "1,2" becomes "1\n2".
        edit->setPlainText(text);
        edit->moveCursor(QTextCursor::End);
    }
    // Empty text has no character to fail, so it gives true; signs, dots and tabs give false.
    for (QChar c : std::as_const(text)) {
        if (!IsNumberListChar(c))
            return false;
    }
    return true;
}
} // namespace

bool CheckEditNotEmpty(QLineEdit* edit) {
    return CheckNotEmpty(edit, edit ? edit->text() : QString());
}

bool CheckEditNotEmpty(QPlainTextEdit* edit) {
    return CheckNotEmpty(edit, edit ? edit->toPlainText() : QString());
}

bool CheckEditNotEmpty(QTextEdit* edit) {
    return CheckNotEmpty(edit, edit ? edit->toPlainText() : QString());
}

bool CheckNumberListEdit(QPlainTextEdit* edit) {
    return CheckNumberList(edit);
}

bool CheckNumberListEdit(QTextEdit* edit) {
    return CheckNumberList(edit);
}

bool SwallowEnterAndEsc(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        return SwallowEnter(event);
    event->accept();
    return true;
}

bool SwallowEnter(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    event->accept();
    return true;
}

bool RefuseIfRightDenied(int right) {
    // True means refused, so the caller returns at once; a granted right shows nothing.
    if (!IsRightDenied(right))
        return false;
    ShowMessageBox(QCoreApplication::translate("Rights", "您没有相应权限进行此操作."),
                   mb::Ok | mb::IconWarning);
    return true;
}

bool ConfirmDeleteCount(qint64 count) {
    return ShowMessageBox(QString::number(count) + LoadStr(159), mb::YesNo | mb::IconQuestion) == IDYES;
}

void ShowDeleteOutcome(bool ok) {
    if (ok)
        ShowMessageBox(LoadStr(227), mb::Ok | mb::IconInformation);
    else
        ShowMessageBox(LoadStr(160), mb::Ok | mb::IconError);
}

// Each round replaces the first "%d" still left, so ("%d of %d", {3, 10}) gives "3 of 10"; with
// more "%d" than numbers the rest stay as they are.
QString WithNumbers(QString text, std::initializer_list<qint64> numbers) {
    for (const qint64 n : numbers) {
        const qsizetype at = text.indexOf(QLatin1String("%d"));
        if (at < 0)
            break;
        text.replace(at, 2, QString::number(n));
    }
    return text;
}

bool ConfirmExit(QDialog* dialog) {
    if (ShowMessageBox(TrWidgetHelpers("确定退出?"), mb::YesNo | mb::IconQuestion,
                       TrWidgetHelpers("退出确认")) != IDYES)
        return false;
    if (dialog)
        dialog->done(1002);
    return true;
}

bool ConfirmCloseIfEdited(const QString& content, int listRows) {
    // Content is not trimmed here, so blanks alone count as an edit and bring the question; zero
    // or negative row counts count as empty.
    if (content.isEmpty() && listRows <= 0)
        return true;
    return ConfirmExit();
}

bool ConfirmCloseIfEdited(const QTextEdit* content, int listRows) {
    return ConfirmCloseIfEdited(content ? content->toPlainText() : QString(), listRows);
}

bool ConfirmCloseIfEdited(const QPlainTextEdit* content, int listRows) {
    return ConfirmCloseIfEdited(content ? content->toPlainText() : QString(), listRows);
}

bool ConfirmCloseIfEdited(const QLineEdit* content, int listRows) {
    return ConfirmCloseIfEdited(content ? content->text() : QString(), listRows);
}

bool ConfirmCloseIfEdited(const QTextEdit* content, const QAbstractItemView* list) {
    return ConfirmCloseIfEdited(content, ItemViewRowCount(list));
}

bool ConfirmCloseIfEdited(const QPlainTextEdit* content, const QAbstractItemView* list) {
    return ConfirmCloseIfEdited(content, ItemViewRowCount(list));
}

bool ConfirmCloseIfEdited(const QLineEdit* content, const QAbstractItemView* list) {
    return ConfirmCloseIfEdited(content, ItemViewRowCount(list));
}

int ItemViewRowCount(const QAbstractItemView* list) {
    if (!list || !list->model())
        return 0;
    // Rows are counted under the view's root index, so a view rooted inside a tree model counts
    // only that branch.
    return list->model()->rowCount(list->rootIndex());
}

void ShowTrayBalloon(const QString& title, const QString& text) {
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    // Title and text are copied into the lambda, so a queued call still has them after the caller
    // returns.
    auto show = [title, text] {
        // Read the icon on the GUI thread: the window may have dropped it
        // while the balloon was on its way.
        if (g_trayIcon)
            g_balloonPresenter(*g_trayIcon, title, text);
    };
    if (QThread::currentThread() == app->thread())
        show();
    else
        QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
}

void ApplyControlIds(QWidget* root) {
    if (!root)
        return;
    for (QWidget* child : root->findChildren<QWidget*>()) {
        const QVariant id = child->property(kControlIdProperty);
        // Controls without the property keep their name; the id is used as a string, so the number
        // 7 becomes "7".
        if (id.isValid())
            child->setObjectName(id.toString());
    }
}

void SetUpTickedDate(QCheckBox* tick, QDateEdit* edit) {
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setDate(QDate::currentDate());
    // The edit starts out matching the tick and the connection keeps it so; both pointers must be
    // non-null.
    edit->setEnabled(tick->isChecked());
    QObject::connect(tick, &QCheckBox::toggled, edit, &QWidget::setEnabled);
}

std::optional<QDate> TickedDate(const QCheckBox* tick, const QDateEdit* edit) {
    if (!tick->isChecked())
        return std::nullopt;
    return edit->date();
}

int TitleBarWidth(const QWidget* window) {
    // Window icon, the minimise, maximise and close buttons, and the margins.
    constexpr int kDecoration = 150;
    QFont font = window->font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + kDecoration;
}

void KeepTitleWhole(QWidget* window) {
    window->setMinimumWidth(std::max(window->minimumSizeHint().width(), TitleBarWidth(window)));
}

QString TwoLineLabel(const QString& text) {
    // For "Save all files" (14 characters, middle 7) the spaces at 4 and 8 lie 3 and 1 away,
    // giving "Save all\nfiles"; on equal distances the strict < keeps the earlier space.
    const qsizetype middle = text.size() / 2;
    if (text.size() < 4)
        return text;
    qsizetype best = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char(' ') && (best < 0 || std::abs(i - middle) < std::abs(best - middle)))
            best = i;
    }
    if (best >= 0)
        return text.left(best) + QLatin1Char('\n') + text.mid(best + 1);
    // A word is never broken; a Chinese text may be broken anywhere.
    const bool chinese = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x2E80; });
    if (!chinese)
        return text;
    // An odd length puts the extra character on the second line: five characters give 2 then 3.
    return text.left(middle) + QLatin1Char('\n') + text.mid(middle);
}

std::optional<QPoint> PlaceBeside(const QRect& owner, const QSize& size, const QRect& screen) {
    constexpr int kGap = 8;
    // The upper bound is never below screen.left(), so std::clamp never gets hi below lo; a window
    // wider than the screen sits at its left edge.
    const int centredX = std::clamp(owner.center().x() - size.width() / 2, screen.left(),
                                    std::max(screen.left(), screen.right() + 1 - size.width()));
    const int centredY = std::clamp(owner.center().y() - size.height() / 2, screen.top(),
                                    std::max(screen.top(), screen.bottom() + 1 - size.height()));
    // Tried in this order, the first that fits whole on screen wins. Owner (100,100) 200x100, size
    // 100x50, screen 800x600: centredX is 199-50=149, and (149,208) below fits.
    const QPoint candidates[] = {
        {centredX, owner.bottom() + 1 + kGap},
        {centredX, owner.top() - kGap - size.height()},
        {owner.right() + 1 + kGap, centredY},
        {owner.left() - kGap - size.width(), centredY},
    };
    for (const QPoint& p : candidates) {
        if (screen.contains(QRect(p, size)))
            return p;
    }
    return std::nullopt;
}
