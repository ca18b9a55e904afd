// A test channel into the running program: a Qt generic plugin, loaded only
// when a test names it in QT_QPA_GENERIC_PLUGINS, that answers where the
// program shows a widget, a menu entry or a list row, in screen coordinates.
// End-to-end runs click there with xdotool as a user would, so a click lands
// on the same control whatever fonts, styles or sizes the desktop has.
//
// The protocol is a line of tab-separated words in, a line out:
//   widget <objectName>                  a visible widget of that name
//   text <text>                          a visible button, label or group box
//   menubar <text>                       an entry of a visible menu bar
//   menu <text>                          an entry of the open popup menu
//   item <view|*> <text>                 a row of a list or tree showing <text>
//   cell <view|*> <row> <column>         a top-level cell of a list
//   check <view|*> <row> <column>        the tick box of such a cell
//   editor <view|*>                      the view's open editor with the keyboard
//   focus <window title>                 the control of that window that has (or,
//                                        once the window is active, will have) the
//                                        keyboard
//   keyboard <window title>              the same, only while the window is active,
//                                        so that typed keys reach the control
//   names                                the visible widgets' class:name, for a
//                                        test's failure message
//   header <view|*> <text>               a column header of a list showing <text>
//   shown <objectName>                   the text a visible label, button or line
//                                        edit of that name shows (answered as is)
//   celltext <view|*> <row> <column>     the text a top-level cell of a list
//                                        holds, shown or not (answered as is)
//   block <ms>                           holds the GUI thread for <ms> (answers
//                                        "done"), a known stall for a measure
//   spin <ms>                            turns the event loop for <ms> in
//                                        zero-timeout passes that leave user
//                                        input queued (answers "done"): a loop a
//                                        freeze measure must count as a stall
// answered "x y width height" or "none". Texts are compared without their
// mnemonic marks ("&", "(&F)") and without a shortcut after a tab.
//
// With CORVELANE_PROBE_BEATS naming a file, every pointer motion the GUI
// thread handles is appended to it as a record of three little-endian
// fields: CLOCK_MONOTONIC nanoseconds (int64) and the pointer's root x and y
// (int32 each). A freeze measure moves the pointer from outside and sees when
// the program took each move.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGenericPlugin>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QThread>
#include <QTreeView>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

QString Plain(QString text) {
    const int tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        text.truncate(tab);
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)$"));
    text.remove(mnemonic);
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

QString Answer(const std::optional<QRect>& r) {
    if (!r || r->isEmpty())
        return QStringLiteral("none");
    return QStringLiteral("%1 %2 %3 %4").arg(r->x()).arg(r->y()).arg(r->width()).arg(r->height());
}

QRect Global(const QWidget* w, const QRect& local) {
    return QRect(w->mapToGlobal(local.topLeft()), local.size());
}

// The visible widgets, those of the active window first.
QList<QWidget*> VisibleWidgets() {
    QList<QWidget*> first, rest;
    const QWidget* active = QApplication::activeWindow();
    const QWidget* popup = QApplication::activePopupWidget();
    for (QWidget* w : QApplication::allWidgets()) {
        if (!w->isVisible())
            continue;
        (w->window() == popup || w->window() == active ? first : rest).append(w);
    }
    return first + rest;
}

std::optional<QRect> FindWidget(const QString& name) {
    for (QWidget* w : VisibleWidgets())
        if (w->objectName() == name)
            return Global(w, w->rect());
    return std::nullopt;
}

std::optional<QRect> FindText(const QString& text) {
    for (QWidget* w : VisibleWidgets()) {
        QString shown;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            shown = b->text();
        else if (auto* l = qobject_cast<QLabel*>(w))
            shown = l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            shown = g->title();
        else
            continue;
        if (Plain(shown) == text)
            return Global(w, w->rect());
    }
    return std::nullopt;
}

template <class Bar> std::optional<QRect> FindAction(const QString& text) {
    for (QWidget* w : VisibleWidgets()) {
        auto* bar = qobject_cast<Bar*>(w);
        if (!bar)
            continue;
        for (QAction* a : bar->actions())
            if (a->isVisible() && Plain(a->text()) == text)
                return Global(bar, bar->actionGeometry(a));
    }
    return std::nullopt;
}

QList<QAbstractItemView*> Views(const QString& name) {
    QList<QAbstractItemView*> views;
    for (QWidget* w : VisibleWidgets())
        if (auto* v = qobject_cast<QAbstractItemView*>(w);
            v && v->model() && (name == QLatin1String("*") || v->objectName() == name))
            views.append(v);
    return views;
}

std::optional<QModelIndex> Search(const QAbstractItemModel* model, const QModelIndex& parent,
                                  const QString& text, int depth) {
    if (depth > 8)
        return std::nullopt;
    const int rows = std::min(model->rowCount(parent), 5000);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < model->columnCount(parent); ++c) {
            const QModelIndex i = model->index(r, c, parent);
            if (Plain(i.data(Qt::DisplayRole).toString()) == text)
                return i;
        }
        const QModelIndex first = model->index(r, 0, parent);
        if (model->hasChildren(first))
            if (auto found = Search(model, first, text, depth + 1))
                return found;
    }
    return std::nullopt;
}

std::optional<QRect> InView(QAbstractItemView* v, const QModelIndex& i) {
    const QRect r = v->visualRect(i).intersected(v->viewport()->rect());
    if (r.isEmpty())
        return std::nullopt;
    return Global(v->viewport(), r);
}

std::optional<QRect> FindItem(const QString& view, const QString& text) {
    for (QAbstractItemView* v : Views(view))
        if (auto i = Search(v->model(), QModelIndex(), text, 0))
            if (auto r = InView(v, *i))
                return r;
    return std::nullopt;
}

// How a view sets up its items' style option is protected; a pointer to
// that member, taken through a derived class, reaches it on any view.
class ViewOption : public QAbstractItemView {
public:
    static QStyleOptionViewItem For(const QAbstractItemView* v) {
        QStyleOptionViewItem option;
        const auto init = &ViewOption::initViewItemOption;
        (v->*init)(&option);
        return option;
    }
};

std::optional<QRect> FindCell(const QString& view, int row, int column, bool tickBox) {
    for (QAbstractItemView* v : Views(view)) {
        const QModelIndex i = v->model()->index(row, column);
        if (!i.isValid())
            continue;
        auto cell = InView(v, i);
        if (!cell || !tickBox)
            return cell;
        QStyleOptionViewItem option = ViewOption::For(v);
        option.rect = v->visualRect(i);
        option.index = i;
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        return Global(v->viewport(),
                      v->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, v));
    }
    return std::nullopt;
}

std::optional<QRect> FindEditor(const QString& view) {
    QWidget* focus = QApplication::focusWidget();
    for (QAbstractItemView* v : Views(view))
        if (focus && focus->isVisible() && v->viewport()->isAncestorOf(focus))
            return Global(focus, focus->rect());
    return std::nullopt;
}

std::optional<QRect> FindFocus(const QString& title, bool active) {
    for (QWidget* w : VisibleWidgets()) {
        if (!w->isWindow() || !w->windowTitle().contains(title))
            continue;
        if (active && QApplication::activeWindow() != w)
            continue;
        QWidget* focus = w->focusWidget();
        if (focus && focus->isVisible())
            return Global(focus, focus->rect());
    }
    return std::nullopt;
}

std::optional<QRect> FindHeader(const QString& view, const QString& text) {
    for (QAbstractItemView* v : Views(view)) {
        QHeaderView* header = nullptr;
        if (auto* t = qobject_cast<QTableView*>(v))
            header = t->horizontalHeader();
        else if (auto* t = qobject_cast<QTreeView*>(v))
            header = t->header();
        if (!header || !header->isVisible())
            continue;
        for (int c = 0; c < v->model()->columnCount(); ++c) {
            if (Plain(v->model()->headerData(c, Qt::Horizontal).toString()) != text ||
                header->isSectionHidden(c))
                continue;
            const QRect r(header->sectionViewportPosition(c), 0, header->sectionSize(c), header->height());
            const QRect shown = r.intersected(header->viewport()->rect());
            if (!shown.isEmpty())
                return Global(header->viewport(), shown);
        }
    }
    return std::nullopt;
}

// Records the pointer motions the GUI thread handles (see the top). Qt reads
// X events on a thread of its own but hands them to filters on the GUI
// thread, and a loop that leaves user input queued does not hand motions on
// at all, so a record is written only when the program's loop really took
// the move.
class MotionRecorder : public QAbstractNativeEventFilter {
public:
    explicit MotionRecorder(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)) {
    }
    ~MotionRecorder() override {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (m_fd < 0 || type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int kind = event->response_type & 0x7f;
        int32_t x = 0, y = 0;
        if (kind == XCB_MOTION_NOTIFY) {
            const auto* m = static_cast<const xcb_motion_notify_event_t*>(message);
            x = m->root_x;
            y = m->root_y;
        } else if (kind == XCB_GE_GENERIC) {
            // An XInput 2 device event: its type at byte 8 (XI_Motion is
            // 6), the root position as 16.16 fixed point at bytes 32 and 36
            // of the wire event, which xcb moves 4 bytes on to make room for
            // its full sequence number after the first 32.
            const auto* bytes = static_cast<const unsigned char*>(message);
            uint16_t evtype = 0;
            std::memcpy(&evtype, bytes + 8, sizeof evtype);
            if (evtype != 6)
                return false;
            std::memcpy(&x, bytes + 36, sizeof x);
            std::memcpy(&y, bytes + 40, sizeof y);
            x >>= 16;
            y >>= 16;
        } else {
            return false;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned char record[16];
        const int64_t ns = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
        std::memcpy(record, &ns, 8);
        std::memcpy(record + 8, &x, 4);
        std::memcpy(record + 12, &y, 4);
        [[maybe_unused]] const ssize_t written = ::write(m_fd, record, sizeof record);
        return false;
    }

private:
    int m_fd;
};

QString Handle(const QStringList& words) {
    const QString verb = words.value(0);
    if (verb == QLatin1String("header") && words.size() == 3)
        return Answer(FindHeader(words[1], Plain(words[2])));
    if (verb == QLatin1String("shown") && words.size() == 2) {
        for (QWidget* w : VisibleWidgets()) {
            if (w->objectName() != words[1])
                continue;
            QString shown;
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                shown = b->text();
            else if (auto* l = qobject_cast<QLabel*>(w))
                shown = l->text();
            else if (auto* e = qobject_cast<QLineEdit*>(w))
                shown = e->text();
            else
                continue;
            return shown.simplified();
        }
        return QStringLiteral("none");
    }
    if (verb == QLatin1String("block") && words.size() == 2) {
        QThread::msleep(words[1].toUInt());
        return QStringLiteral("done");
    }
    if (verb == QLatin1String("spin") && words.size() == 2) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < words[1].toInt())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return QStringLiteral("done");
    }
    if (verb == QLatin1String("widget") && words.size() == 2)
        return Answer(FindWidget(words[1]));
    if (verb == QLatin1String("text") && words.size() == 2)
        return Answer(FindText(Plain(words[1])));
    if (verb == QLatin1String("menubar") && words.size() == 2)
        return Answer(FindAction<QMenuBar>(Plain(words[1])));
    if (verb == QLatin1String("menu") && words.size() == 2)
        return Answer(FindAction<QMenu>(Plain(words[1])));
    if (verb == QLatin1String("item") && words.size() == 3)
        return Answer(FindItem(words[1], Plain(words[2])));
    if ((verb == QLatin1String("cell") || verb == QLatin1String("check")) && words.size() == 4)
        return Answer(FindCell(words[1], words[2].toInt(), words[3].toInt(), verb == QLatin1String("check")));
    // What a cell of a view shows (its model's text), visible or not;
    // "none" for no such view or cell.
    if (verb == QLatin1String("celltext") && words.size() == 4) {
        for (QAbstractItemView* v : Views(words[1])) {
            const QModelIndex i = v->model()->index(words[2].toInt(), words[3].toInt());
            if (i.isValid())
                return i.data(Qt::DisplayRole).toString().simplified();
        }
        return QStringLiteral("none");
    }
    if (verb == QLatin1String("names")) {
        QStringList names;
        for (QWidget* w : VisibleWidgets())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
                names << QStringLiteral("%1:%2").arg(QLatin1String(w->metaObject()->className()),
                                                     w->objectName());
        return names.join(QLatin1Char(' '));
    }
    if (verb == QLatin1String("editor") && words.size() == 2)
        return Answer(FindEditor(words[1]));
    if ((verb == QLatin1String("focus") || verb == QLatin1String("keyboard")) && words.size() == 2)
        return Answer(FindFocus(words[1], verb == QLatin1String("keyboard")));
    return QStringLiteral("none");
}

class ProbeServer : public QLocalServer {
public:
    explicit ProbeServer(const QString& name) {
        if (name.isEmpty())
            return;
        // A socket left by a program that died is taken over; one whose
        // program still answers (the first instance) is left to it.
        if (!listen(name)) {
            QLocalSocket other;
            other.connectToServer(name);
            if (other.waitForConnected(300))
                return;
            QLocalServer::removeServer(name);
            listen(name);
        }
        connect(this, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* s = nextPendingConnection()) {
                connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QLocalSocket::readyRead, s, [s] {
                    while (s->canReadLine()) {
                        const QString line = QString::fromUtf8(s->readLine()).chopped(1);
                        s->write(Handle(line.split(QLatin1Char('\t'))).toUtf8() + '\n');
                    }
                });
            }
        });
    }
};

} // namespace

class WidgetProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "widget_probe.json")
public:
    QObject* create(const QString& key, const QString&) override {
        if (key.compare(QLatin1String("corvelaneprobe"), Qt::CaseInsensitive) != 0)
            return nullptr;
        if (const QString beats = qEnvironmentVariable("CORVELANE_PROBE_BEATS"); !beats.isEmpty())
            QCoreApplication::instance()->installNativeEventFilter(new MotionRecorder(beats));
        return new ProbeServer(qEnvironmentVariable("CORVELANE_PROBE_SOCKET"));
    }
};

#include "widget_probe_plugin.moc"
