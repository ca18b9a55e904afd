// How long the window stops answering on the roads a user takes with the
// mouse, with a million contacts in one group: the real program (copied
// from this build) on an X server of its own (Xvfb), logged in against the
// tests' loopback service, driven with xdotool clicks and keys at the places
// the widget probe names, as the end-to-end runs drive it.
//
// The heartbeat: a thread of this program warps the X pointer every 5 ms
// (core XWarpPointer: the server reports it as the user's own motion) to a
// new point of a small area of the program's main window, each point naming
// the move, and stamps the move with CLOCK_MONOTONIC. The probe, loaded into
// the program, stamps every motion the program's GUI thread takes from Qt's
// X queue (CORVELANE_PROBE_BEATS). A move waits from its sending until the
// GUI thread took it or a later move; the longest such wait over a road is
// its gap. A loop that turns only in zero-timeout polls, or that leaves user
// input queued, takes no motion and so shows as a gap; the probe's "block"
// and "spin" verbs check that on a known 300 ms stall of each kind before
// the roads run. The heartbeat pauses while xdotool moves the pointer for a
// click, so a wait that starts with a click is seen from the next move on
// (at most 5 ms late).
//
// Each road is timed from its gesture until its result shows (a count in a
// label, a window, rows in the database) plus a settling half second.
//
// Run: build/bench/bench_user_roads [contacts] [--only=text] [--timeout=s] [--shots=folder]
// --only runs the roads whose name holds the text (the login always runs);
// --timeout bounds each road (180 s); --shots saves a screenshot after each
// road. Prints one table; exits 0 whatever the gaps are (it is a measure), 1
// when the setup fails.
#include "core/database.h"
#include "core/paths.h"
#include "core/sql.h"
#include "tests/support/contact_generator.h"
#include "tests/support/loopback_service.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_run.h"
#include "tests/support/test_helpers.h"
#include "tests/support/xvfb_server.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <time.h>

namespace {

constexpr int kFirstGroup = 1; // the tree's first group: the pane opens it at login
constexpr int kSubgroup = 2;   // under it, so that its delete asks first
constexpr int kCopyGroup = 3;  // beside it: the copies go here, out of the delete's way
const QString kCopyGroupName = QStringLiteral("副本");
constexpr const char* kSerial = "SN-ROADS";
const QString kMainTitle = QStringLiteral("当前登录权限");
const QString kComposerTitle = QStringLiteral("发送短信");
const QString kPickerTitle = QStringLiteral("查询");

int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double Ms(int64_t ns) {
    return double(ns) / 1e6;
}

// ---- the heartbeat ------------------------------------------------------------

class PointerHeartbeat {
public:
    static constexpr int kAreaWidth = 64;
    static constexpr int kAreaHeight = 32;
    static constexpr int kPeriodNs = 5'000'000;

    PointerHeartbeat(const QString& display, QString beatsFile) : m_beatsFile(std::move(beatsFile)) {
        m_conn = xcb_connect(display.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_conn))
            throw std::runtime_error("cannot connect to the X server");
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        m_thread = std::thread([this] { Run(); });
    }
    ~PointerHeartbeat() {
        m_stop = true;
        m_thread.join();
        xcb_disconnect(m_conn);
    }

    // The moves go to the area whose top left is `at`; none until set.
    void SetArea(QPoint at) {
        std::lock_guard lock(m_mutex);
        m_area = at;
    }
    bool HasArea() {
        std::lock_guard lock(m_mutex);
        return m_area.has_value();
    }
    // Saves the whole screen as a PNG file.
    void SaveScreen(const QString& path) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        xcb_get_image_reply_t* image =
            xcb_get_image_reply(m_conn,
                                xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0,
                                              screen->width_in_pixels, screen->height_in_pixels, ~0u),
                                nullptr);
        if (!image)
            return;
        if (image->depth == 24 &&
            xcb_get_image_data_length(image) >= screen->width_in_pixels * screen->height_in_pixels * 4)
            QImage(xcb_get_image_data(image), screen->width_in_pixels, screen->height_in_pixels,
                   QImage::Format_RGB32)
                .save(path);
        std::free(image);
    }
    // While paused no move is sent (xdotool has the pointer).
    void Pause() {
        std::lock_guard lock(m_mutex);
        m_paused = true;
    }
    void Resume() {
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }

    // The longest wait of a move sent in [from, to] until the program took
    // it or a later one; a move not taken by now waits until now. Also the
    // count of moves sent and taken, for the report.
    struct Gap {
        double longestMs = 0;
        double atMs = 0; // when the longest wait began, from the road's start
        int sent = 0;
        int taken = 0;
        size_t recorded = 0; // motions the probe recorded so far, any point
    };
    Gap Measure(int64_t from, int64_t to) {
        const std::vector<Taken> taken = ReadTaken();
        std::vector<Sent> sent;
        {
            std::lock_guard lock(m_mutex);
            sent = m_sent;
        }
        const int64_t now = NowNs();
        // Which move each taken motion was: the last one sent to its point
        // before it was taken.
        std::map<std::pair<int, int>, std::vector<size_t>> byPoint;
        for (size_t i = 0; i < sent.size(); ++i)
            byPoint[{sent[i].x, sent[i].y}].push_back(i);
        std::vector<std::pair<int64_t, long>> takenMoves; // when, which move (running max)
        long highest = -1;
        for (const Taken& t : taken) {
            auto it = byPoint.find({t.x, t.y});
            if (it == byPoint.end())
                continue;
            const std::vector<size_t>& moves = it->second;
            auto after = std::upper_bound(moves.begin(), moves.end(), t.ns,
                                          [&](int64_t ns, size_t i) { return ns < sent[i].ns; });
            if (after == moves.begin())
                continue;
            highest = std::max(highest, static_cast<long>(*(after - 1)));
            takenMoves.emplace_back(t.ns, highest);
        }
        Gap gap;
        gap.recorded = taken.size();
        for (size_t i = 0; i < sent.size(); ++i) {
            if (sent[i].ns < from || sent[i].ns > to)
                continue;
            ++gap.sent;
            auto first = std::find_if(takenMoves.begin(), takenMoves.end(), [&](const auto& m) {
                return m.second >= static_cast<long>(i) && m.first >= sent[i].ns;
            });
            const int64_t until = first == takenMoves.end() ? now : first->first;
            if (first != takenMoves.end())
                ++gap.taken;
            if (Ms(until - sent[i].ns) > gap.longestMs) {
                gap.longestMs = Ms(until - sent[i].ns);
                gap.atMs = Ms(sent[i].ns - from);
            }
        }
        return gap;
    }

private:
    struct Sent {
        int64_t ns;
        int x, y;
    };
    struct Taken {
        int64_t ns;
        int x, y;
    };

    std::vector<Taken> ReadTaken() const {
        QFile f(m_beatsFile);
        std::vector<Taken> out;
        if (!f.open(QIODevice::ReadOnly))
            return out;
        const QByteArray bytes = f.readAll();
        for (qsizetype at = 0; at + 16 <= bytes.size(); at += 16) {
            Taken t{};
            int32_t x = 0, y = 0;
            std::memcpy(&t.ns, bytes.constData() + at, 8);
            std::memcpy(&x, bytes.constData() + at + 8, 4);
            std::memcpy(&y, bytes.constData() + at + 12, 4);
            t.x = x;
            t.y = y;
            out.push_back(t);
        }
        return out;
    }

    void Run() {
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        long sequence = 0;
        while (!m_stop) {
            next.tv_nsec += kPeriodNs;
            if (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
            std::lock_guard lock(m_mutex);
            if (m_paused || !m_area)
                continue;
            // Consecutive moves go to different points, 2,048 of them in turn.
            const int x = m_area->x() + int(sequence % kAreaWidth);
            const int y = m_area->y() + int((sequence / kAreaWidth) % kAreaHeight);
            ++sequence;
            m_sent.push_back({NowNs(), x, y});
            xcb_warp_pointer(m_conn, XCB_NONE, m_root, 0, 0, 0, 0, int16_t(x), int16_t(y));
            xcb_flush(m_conn);
        }
    }

    QString m_beatsFile;
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    std::mutex m_mutex;
    std::optional<QPoint> m_area;
    bool m_paused = false;
    std::vector<Sent> m_sent;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// ---- the table ----------------------------------------------------------------

struct Row {
    std::string road;
    std::string order;
    double gapMs = 0;
    double seconds = 0;
    bool reached = false;
    std::string note;
};
std::vector<Row> g_table;
std::string g_only;
int g_timeoutS = 180;
QString g_shots;

bool Wanted(const std::string& road) {
    return g_only.empty() || road.find(g_only) != std::string::npos;
}

void PrintTable() {
    std::printf("\n%-44s %-8s %12s %10s  %s\n", "road (user gesture, real windows)", "order", "longest gap",
                "total s", "verdict");
    for (const Row& r : g_table) {
        const char* verdict = !r.reached       ? "NOT REACHED"
                              : r.gapMs <= 100 ? "ok (<= 100 ms)"
                                               : "STALL (> 100 ms)";
        std::printf("%-44s %-8s %9.0f ms %10.2f  %s%s%s\n", r.road.c_str(), r.order.c_str(), r.gapMs,
                    r.seconds, verdict, r.note.empty() ? "" : "; ", r.note.c_str());
    }
    std::fflush(stdout);
}

// ---- driving the program --------------------------------------------------------

class Roads {
public:
    Roads(XvfbServer& x, ProgramRun& run, PointerHeartbeat& beat, int contacts)
        : m_x(x), m_run(run), m_beat(beat), m_contacts(contacts) {}

    // Runs `gesture`, waits until `done` holds (or the time-out), lets the
    // window settle and records the road's longest gap.
    void Measure(const std::string& road, const std::string& order, const std::function<bool()>& gesture,
                 const std::function<bool()>& done, const std::string& note = {}, bool repeatable = false) {
        const int64_t start = NowNs();
        Row row;
        row.road = road;
        row.order = order;
        row.note = note;
        if (!gesture()) {
            row.note = "gesture failed: " + Visible();
            g_table.push_back(row);
            PrintLast();
            return;
        }
        // A click the pane ignored while a job of its own was still ending
        // is made once more, as a user would.
        row.reached = WaitUntil(done, std::chrono::milliseconds(repeatable ? 15000 : g_timeoutS * 1000));
        if (!row.reached && repeatable && gesture()) {
            row.note += (row.note.empty() ? "" : "; ") + std::string("gesture made twice");
            row.reached = WaitUntil(done, std::chrono::milliseconds(g_timeoutS * 1000));
        }
        const int64_t reached = NowNs();
        QThread::msleep(500);
        const PointerHeartbeat::Gap gap = m_beat.Measure(start, reached + 500'000'000);
        row.gapMs = gap.longestMs;
        if (gap.longestMs > 100)
            row.note += (row.note.empty() ? "" : "; ") + std::string("longest wait from ") +
                        std::to_string(static_cast<int>(gap.atMs)) + " ms";
        row.seconds = Ms(reached - start) / 1000.0;
        if (gap.taken == 0)
            row.note += (row.note.empty() ? "" : "; ") + std::string("no move taken (") +
                        std::to_string(gap.sent) + " sent, " + std::to_string(gap.recorded) + " recorded)";
        g_table.push_back(row);
        PrintLast();
        Shot(road + "-" + order);
    }

    // Clicks what the probe names, the heartbeat paused meanwhile.
    bool Click(const QStringList& query, int button = 1) {
        std::optional<QRect> where;
        if (!WaitUntil([&] { return (where = m_x.locate(query)).has_value(); },
                       std::chrono::milliseconds(10000)))
            return false;
        ClickAt(where->center(), button);
        return true;
    }
    void ClickAt(QPoint p, int button = 1) {
        m_beat.Pause();
        m_x.clickAt(p, button);
        m_beat.Resume();
    }
    // Opens the pop-up menu entries `path` in turn (a sub-menu, then its entry).
    bool Menu(const QStringList& path) {
        for (const QString& entry : path)
            if (!Click({QStringLiteral("menu"), entry}))
                return false;
        return true;
    }
    QString Shown(const QString& name) const { return m_x.ask({QStringLiteral("shown"), name}); }
    bool ShownIs(const QString& name, const QString& text) const { return Shown(name) == text; }
    bool WindowShown(const QString& title) const { return !m_x.windowNamed(title).isEmpty(); }
    std::string Visible() const { return m_x.visibleWidgets().left(300).toStdString(); }

    // The pane's ticked count.
    bool Ticked(qint64 n) const { return ShownIs(QStringLiteral("1043"), QString::number(n)); }

    // The composer's count line holds `rows` numbers and keeps it for a second.
    bool ComposerHolds(int rows) {
        const QString expected = QStringLiteral("号码列表 共 %1 条记录").arg(rows);
        if (Shown(QStringLiteral("countLine")) != expected)
            return false;
        QThread::msleep(1000);
        return Shown(QStringLiteral("countLine")) == expected;
    }
    // Closes the composer with Escape and Yes to "确定退出?"; true once it is gone.
    bool CloseComposer() {
        for (int attempt = 0; attempt < 4 && WindowShown(kComposerTitle); ++attempt) {
            BoxAnswerer boxes(m_x);
            m_x.key(QStringLiteral("Escape"), kComposerTitle);
            if (WaitUntil([&] { return boxes.BoxShown() || !WindowShown(kComposerTitle); },
                          std::chrono::milliseconds(5000)) &&
                boxes.BoxShown())
                boxes.AnswerNext();
            if (WaitUntil([&] { return !WindowShown(kComposerTitle); },
                          std::chrono::milliseconds(g_timeoutS * 1000)))
                return true;
        }
        return !WindowShown(kComposerTitle);
    }

    // Right-clicks the pane's row `row` and chooses `entry` of its range menu.
    bool RangeMenu(int row, const QString& entry) {
        return Click({QStringLiteral("cell"), QStringLiteral("1014"), QString::number(row),
                      QStringLiteral("1")},
                     3) &&
               Menu({QStringLiteral("多行选择(取消)"), entry});
    }

    // What the pane's list shows in a cell ("none" without it).
    QString PaneCell(int row, int column) const {
        return m_x.ask({QStringLiteral("celltext"), QStringLiteral("1014"), QString::number(row),
                        QString::number(column)});
    }
    // Ticks the pane's row `row` with its box; `end` scrolls to the list's
    // end first (with the keyboard, as a user would), else to its top.
    bool TickRow(int row, qint64 tickedAfter, bool end) {
        const QStringList box{QStringLiteral("check"), QStringLiteral("1014"), QString::number(row),
                              QStringLiteral("0")};
        if (!m_x.locate(box)) {
            m_beat.Pause();
            m_x.key(end ? QStringLiteral("ctrl+End") : QStringLiteral("ctrl+Home"), kMainTitle);
            // ctrl+End goes to the last column as well: Home comes back to the first.
            if (end)
                m_x.key(QStringLiteral("Home"), kMainTitle);
            m_beat.Resume();
        }
        return Click(box) && WaitUntil([&] { return Ticked(tickedAfter); });
    }

    // Back to the list's first row (the list has the keyboard).
    void ScrollHome() {
        const QStringList first{QStringLiteral("cell"), QStringLiteral("1014"), QStringLiteral("0"),
                                QStringLiteral("1")};
        if (m_x.locate(first))
            return;
        m_beat.Pause();
        m_x.key(QStringLiteral("ctrl+Home"), kMainTitle);
        m_beat.Resume();
        WaitUntil([&] { return m_x.locate(first).has_value(); }, std::chrono::milliseconds(10000));
    }

    // Puts the heartbeat's area over the pane's caption (a label).
    bool AimHeartbeat() {
        std::optional<QRect> caption;
        if (!WaitUntil(
                [&] {
                    return (caption = m_x.locate({QStringLiteral("widget"), QStringLiteral("1040")}))
                        .has_value();
                },
                std::chrono::milliseconds(30000)))
            return false;
        m_beat.SetArea(caption->topLeft() + QPoint(2, 0));
        return true;
    }

    void Shot(const std::string& name) {
        if (!g_shots.isEmpty())
            m_beat.SaveScreen(g_shots + QLatin1Char('/') + QString::number(++m_shots) + QLatin1Char('-') +
                              QString::fromStdString(name).replace(QLatin1Char('/'), QLatin1Char('_')) +
                              ".png");
    }

    int contacts() const { return m_contacts; }
    ProgramRun& run() { return m_run; }
    XvfbServer& x() { return m_x; }

private:
    void PrintLast() const {
        const Row& r = g_table.back();
        std::fprintf(stderr, "  %s [%s]: %.0f ms over %.2f s%s %s\n", r.road.c_str(), r.order.c_str(),
                     r.gapMs, r.seconds, r.reached ? "" : " (not reached)", r.note.c_str());
    }

    XvfbServer& m_x;
    ProgramRun& m_run;
    PointerHeartbeat& m_beat;
    int m_contacts;
    int m_shots = 0;
};

// The heartbeat read against stalls of known length: the GUI thread held,
// and turned only in zero-timeout passes that leave input queued.
void Calibrate(Roads& r) {
    for (const char* verb : {"block", "spin"}) {
        r.Measure(
            std::string("check: probe ") + verb + " 300 ms (expect ~300)", "-",
            [&] {
                return r.x().ask({QString::fromLatin1(verb), QStringLiteral("300")}) ==
                       QStringLiteral("done");
            },
            [] { return true; });
    }
    r.Measure(
        "check: idle window (expect < 20)", "-", [] { return true; }, [] { return true; });
}

// The distinct numbers of the generated rows 0..n-1 (every seventh repeats one).
int DistinctNumbers(int n) {
    int repeats = 0;
    for (int i = 3; i < n; ++i)
        repeats += i % 7 == 6;
    return n - repeats;
}

void PaneRoads(Roads& r, const std::string& order) {
    const int n = r.contacts();
    if (Wanted("多行选择")) {
        r.Measure(
            "多行选择 → 行下全选 (row 1)", order, [&] { return r.RangeMenu(0, QStringLiteral("行下全选")); },
            [&] { return r.Ticked(n); }, {}, true);
        r.Measure(
            "多行选择 → 全不选", order, [&] { return r.RangeMenu(0, QStringLiteral("全不选")); },
            [&] { return r.Ticked(0); }, {}, true);
        r.Measure(
            "多行选择 → 行上全选 (row 3)", order, [&] { return r.RangeMenu(2, QStringLiteral("行上全选")); },
            [&] { return !r.Ticked(0); }, {}, true);
        r.Measure(
            "多行选择 → 行下全不选 (row 1)", order,
            [&] { return r.RangeMenu(0, QStringLiteral("行下全不选")); }, [&] { return r.Ticked(0); }, {},
            true);
        // The first and the last row ticked by hand, then every row between.
        if (r.TickRow(0, 1, false) && r.TickRow(n - 1, 2, true))
            r.Measure(
                "多行选择 → 行间全选 (rows 1 and last)", order,
                [&] { return r.RangeMenu(n - 1, QStringLiteral("(两)行间全选")); },
                [&] { return r.Ticked(n); }, {}, true);
        else
            g_table.push_back({"多行选择 → 行间全选 (rows 1 and last)", order, 0, 0, false,
                               "could not tick the two rows: " + r.Visible()});
        r.RangeMenu(n - 1, QStringLiteral("全不选"));
        WaitUntil([&] { return r.Ticked(0); }, std::chrono::milliseconds(60000));
        r.ScrollHome();
    }
    if (Wanted("发送短信")) {
        r.Measure(
            "tick 1 row → 发送短信", order,
            [&] {
                return r.Click({QStringLiteral("check"), QStringLiteral("1014"), QStringLiteral("0"),
                                QStringLiteral("0")}) &&
                       WaitUntil([&] { return r.Ticked(1); }) &&
                       r.Click({QStringLiteral("widget"), QStringLiteral("1007")});
            },
            [&] { return r.WindowShown(kComposerTitle) && r.ComposerHolds(1); });
        r.CloseComposer();
        r.RangeMenu(0, QStringLiteral("全不选"));
        WaitUntil([&] { return r.Ticked(0); });
        r.Measure(
            "全选 (button)", order,
            [&] {
                return r.Click({QStringLiteral("widget"), QStringLiteral("1008")});
            },
            [&] { return r.Ticked(n); });
        r.Measure(
            "全选 → 发送短信 (all ticked)", order,
            [&] {
                return r.Click({QStringLiteral("widget"), QStringLiteral("1007")});
            },
            [&] { return r.WindowShown(kComposerTitle) && r.ComposerHolds(DistinctNumbers(n)); });
        r.Measure(
            "composer of all → close (Escape, 是)", order, [&] { return r.CloseComposer(); },
            [] { return true; });
        r.RangeMenu(0, QStringLiteral("全不选"));
        WaitUntil([&] { return r.Ticked(0); }, std::chrono::milliseconds(60000));
    }
}

void PickerRoads(Roads& r) {
    if (!Wanted("picker"))
        return;
    const int n = r.contacts();
    // Latin names "Alice<i>" are the rows i with i % 80 == 8.
    const int alices = n > 8 ? (n - 9) / 80 + 1 : 0;
    r.Measure(
        "picker: 查询 button opens it", "-",
        [&] {
            return r.Click({QStringLiteral("widget"), QStringLiteral("21004")});
        },
        [&] { return r.WindowShown(kPickerTitle) && r.ShownIs(QStringLiteral("1080"), QString::number(n)); });
    r.Measure(
        "picker: 姓名 包含 Alice → 查询", "-",
        [&] {
            if (!r.Click({QStringLiteral("widget"), QStringLiteral("1004")}))
                return false;
            r.x().key(QStringLiteral("ctrl+a"));
            r.x().type(QStringLiteral("Alice"));
            return r.Click({QStringLiteral("widget"), QStringLiteral("1020")});
        },
        [&] { return r.ShownIs(QStringLiteral("1080"), QString::number(alices)); });
    r.Measure(
        "picker: 全选", "-",
        [&] {
            return r.Click({QStringLiteral("widget"), QStringLiteral("21024")});
        },
        [&] { return r.ShownIs(QStringLiteral("1083"), QString::number(alices)); });
    r.Measure(
        "picker → composer (发送短信)", "-",
        [&] {
            return r.Click({QStringLiteral("widget"), QStringLiteral("1012")});
        },
        [&] { return r.WindowShown(kComposerTitle) && r.ComposerHolds(alices); });
    r.CloseComposer();
}

// The timed-message wizard: a task every 4 days for a year (92 sends) to
// the picker's rows of 序号 1..1167 (1,001 numbers), its picker's hand-over
// and its commit.
void WizardRoads(Roads& r) {
    if (!Wanted("wizard"))
        return;
    const QString wizard = QStringLiteral("向导");
    const auto shows = [&](const char* name) {
        return WaitUntil(
            [&] {
                return r.x().locate({QStringLiteral("widget"), QString::fromLatin1(name)}).has_value();
            },
            std::chrono::milliseconds(10000));
    };
    const auto fail = [&](const char* step) {
        Row row;
        row.road = std::string("wizard: ") + step;
        row.order = "-";
        row.note = "could not be driven: " + r.Visible();
        g_table.push_back(row);
        std::fprintf(stderr, "  wizard stopped at %s: %s\n", step, row.note.c_str());
        r.Shot("wizard-stopped");
    };
    if (!r.Click({QStringLiteral("menubar"), QStringLiteral("任务")}) ||
        !r.Menu({QStringLiteral("新建任务")}) ||
        !WaitUntil([&] { return r.WindowShown(wizard); }, std::chrono::milliseconds(10000)))
        return fail("open (任务 → 新建任务)");
    if (!r.Click({QStringLiteral("widget"), QStringLiteral("1038")}) ||
        !r.Click({QStringLiteral("widget"), QStringLiteral("1004")}))
        return fail("page 1");
    r.x().key(QStringLiteral("End"), wizard);
    r.x().type(QStringLiteral("roads"));
    if (!r.Click({QStringLiteral("widget"), QStringLiteral("1041")}) || !shows("21044") ||
        !r.Click({QStringLiteral("widget"), QStringLiteral("1039")}) ||
        !r.Click({QStringLiteral("widget"), QStringLiteral("21044")}) ||
        !WaitUntil([&] { return r.WindowShown(QStringLiteral("周期性设定")); },
                   std::chrono::milliseconds(10000)))
        return fail("page 2 (周期执行设定)");
    // Every 4 days for a year (about 92 sends): the interval typed, the
    // end date's year stepped up with the arrow key.
    const QString periodicity = QStringLiteral("周期性设定");
    if (!r.Click({QStringLiteral("widget"), QStringLiteral("1027")}) ||
        !r.Click({QStringLiteral("widget"), QStringLiteral("1055")}))
        return fail("periodicity (每 4 天)");
    r.x().key(QStringLiteral("End"), periodicity);
    r.x().key(QStringLiteral("ctrl+a"));
    r.x().type(QStringLiteral("4"));
    if (!r.Click({QStringLiteral("widget"), QStringLiteral("1009")}))
        return fail("periodicity (到)");
    r.x().key(QStringLiteral("Home"));
    r.x().key(QStringLiteral("Up"));
    r.Shot("wizard-periodicity");
    if (!r.Click({QStringLiteral("widget"), QStringLiteral("1")}) ||
        !WaitUntil([&] { return !r.WindowShown(QStringLiteral("周期性设定")); },
                   std::chrono::milliseconds(10000)))
        return fail("periodicity (确定)");
    if (!r.Click({QStringLiteral("widget"), QStringLiteral("1041")}) || !shows("1049") ||
        !r.Click({QStringLiteral("widget"), QStringLiteral("1049")}))
        return fail("page 4 (content)");
    r.x().key(QStringLiteral("End"), wizard); // the page's window gets the keyboard
    r.x().type(QStringLiteral("hello"));
    if (!r.Click({QStringLiteral("widget"), QStringLiteral("1041")}) || !shows("1045"))
        return fail("page 5");
    if (!r.Click({QStringLiteral("widget"), QStringLiteral("1049")}) ||
        !WaitUntil([&] { return r.WindowShown(kPickerTitle); }, std::chrono::milliseconds(30000)))
        return fail("page 5 (增加接收人)");
    // The picker: 序号 from 1 to 1000.
    if (!r.Click({QStringLiteral("widget"), QStringLiteral("21045")}) ||
        !r.Click({QStringLiteral("item"), QStringLiteral("*"), QStringLiteral("序号")}) || !shows("1005"))
        return fail("picker field (序号)");
    if (!r.Click({QStringLiteral("widget"), QStringLiteral("1004")}))
        return fail("picker from");
    r.x().key(QStringLiteral("ctrl+a"));
    r.x().type(QStringLiteral("1"));
    if (!r.Click({QStringLiteral("widget"), QStringLiteral("1005")}))
        return fail("picker to");
    r.x().key(QStringLiteral("ctrl+a"));
    r.x().type(QStringLiteral("1167"));
    const QString before = r.Shown(QStringLiteral("1080"));
    r.Measure(
        "wizard's picker: 序号 1..1167 → 查询", "-",
        [&] {
            return r.Click({QStringLiteral("widget"), QStringLiteral("1020")});
        },
        [&] { return r.Shown(QStringLiteral("1080")) != before; });
    const QString picked = r.Shown(QStringLiteral("1080"));
    r.Measure(
        "wizard's picker: 全选", "-",
        [&] {
            return r.Click({QStringLiteral("widget"), QStringLiteral("21024")});
        },
        [&] { return r.Shown(QStringLiteral("1083")) == picked; });
    r.Measure(
        "wizard's picker → wizard (确定)", "-",
        [&] {
            return r.Click({QStringLiteral("widget"), QStringLiteral("1012")});
        },
        [&] {
            // The wizard's count line, once the picked numbers are in.
            const QString count = r.Shown(QStringLiteral("1044"));
            return count.contains(QStringLiteral("共")) && !count.contains(QStringLiteral("共 0 条"));
        },
        "picked " + picked.toStdString());
    BoxAnswerer boxes(r.x());
    r.Measure(
        "wizard: 完成 → 是 (commit)", "-",
        [&] {
            return r.Click({QStringLiteral("widget"), QStringLiteral("21043")}) && boxes.AnswerNext();
        },
        [&] { return !r.WindowShown(wizard) || boxes.BoxShown(); },
        "measured from the answer to the question; " + r.Shown(QStringLiteral("1044")).toStdString());
    g_table.back().note +=
        "; taskDetail rows " + DatabaseRows(r.run(), "SELECT COUNT(*) FROM taskDetail").toStdString();
    while (boxes.BoxShown())
        boxes.AnswerNext();
    WaitUntil([&] { return !r.WindowShown(wizard); }, std::chrono::milliseconds(10000));
}

// Every row ticked by a range tick (so every rowid is remembered), then
// copied to another group through the row menu and the group chooser.
void CopyRoads(Roads& r) {
    if (!Wanted("复制到组"))
        return;
    const int n = r.contacts();
    const auto fail = [&](const char* step) {
        g_table.push_back(
            {std::string("复制到组: ") + step, "-", 0, 0, false, "could not be driven: " + r.Visible()});
        r.Shot("copy-stopped");
    };
    // The group again in the pane (the wizard left the task list shown).
    if (!r.Click({QStringLiteral("item"), QStringLiteral("1000"), QStringLiteral("客户")}) ||
        !WaitUntil([&] { return r.ShownIs(QStringLiteral("1042"), QString::number(n)); },
                   std::chrono::milliseconds(g_timeoutS * 1000)))
        return fail("the group (客户)");
    r.ScrollHome();
    if (!r.RangeMenu(0, QStringLiteral("行下全选")) ||
        !WaitUntil([&] { return r.Ticked(n); }, std::chrono::milliseconds(g_timeoutS * 1000)))
        return fail("行下全选");
    const QStringList chooser{QStringLiteral("widget"), QStringLiteral("groupTree")};
    r.Measure(
        "行下全选 → 组管理 → 复制到组 (chooser)", "-",
        [&] {
            return r.Click({QStringLiteral("cell"), QStringLiteral("1014"), QStringLiteral("0"),
                            QStringLiteral("1")},
                           3) &&
                   r.Menu({QStringLiteral("组管理"), QStringLiteral("复制到组")});
        },
        [&] { return r.x().locate(chooser).has_value(); });
    if (!r.Click({QStringLiteral("item"), QStringLiteral("groupTree"), kCopyGroupName}))
        return fail("chooser (副本)");
    r.x().key(QStringLiteral("space"));
    BoxAnswerer boxes(r.x());
    const std::string copied = std::to_string(n) + ";";
    const std::string countCopies =
        "SELECT COUNT(*) FROM ContactList WHERE groupID=" + std::to_string(kCopyGroup);
    r.Measure(
        "复制到组: chooser 确定 → all copied", "-",
        [&] {
            return r.Click({QStringLiteral("widget"), QStringLiteral("1")});
        },
        [&] {
            return boxes.BoxShown() && DatabaseRows(r.run(), countCopies.c_str()).toStdString() == copied;
        });
    while (boxes.BoxShown())
        boxes.AnswerNext();
    // The pane lists the group again after the copy; its ticks go once it has.
    WaitUntil([&] { return r.ShownIs(QStringLiteral("1042"), QString::number(n)); },
              std::chrono::milliseconds(g_timeoutS * 1000));
    for (int attempt = 0; attempt < 5 && !r.Ticked(0); ++attempt) {
        r.RangeMenu(0, QStringLiteral("全不选"));
        WaitUntil([&] { return r.Ticked(0); }, std::chrono::milliseconds(5000));
    }
}

void TreeDelete(Roads& r) {
    if (!Wanted("删除分组"))
        return;
    BoxAnswerer boxes(r.x());
    bool asked = false;
    r.Measure(
        "tree: right-click group → 删除分组 → 是", "-",
        [&] {
            if (!r.Click({QStringLiteral("item"), QStringLiteral("1000"), QStringLiteral("客户")}, 3) ||
                !r.Menu({QStringLiteral("删除分组")}))
                return false;
            asked = boxes.AnswerNext();
            return asked;
        },
        [&] {
            return DatabaseRows(r.run(), "SELECT COUNT(*) FROM ContactList WHERE groupID=1") ==
                       QStringLiteral("0;") &&
                   !r.x().locate({QStringLiteral("item"), QStringLiteral("1000"), QStringLiteral("客户")});
        },
        "measured from the answer to the question");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int contacts = 1'000'000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--only=", 0) == 0)
            g_only = arg.substr(7);
        else if (arg.rfind("--timeout=", 0) == 0)
            g_timeoutS = std::max(1, std::atoi(arg.c_str() + 10));
        else if (arg.rfind("--shots=", 0) == 0)
            g_shots = QString::fromStdString(arg.substr(8));
        else if (std::atoi(arg.c_str()) > 0)
            contacts = std::atoi(arg.c_str());
        else {
            std::fprintf(stderr, "usage: %s [contacts] [--only=text] [--timeout=seconds] [--shots=folder]\n",
                         argv[0]);
            return 1;
        }
    }
    if (!XvfbServer::Available()) {
        std::fprintf(stderr, "Xvfb or xdotool is not installed\n");
        return 1;
    }
    try {
        XvfbServer x;
        if (x.display().isEmpty())
            throw std::runtime_error("Xvfb did not start");
        LoopbackMessagingService service;
        service.script("GetAllInfo2",
                       LoopbackAnswer::Registry({{"RESULT", "0"}, {"ROLES", "0"}, {"SERVICECODE", "1065"}}));
        ProgramRun run;
        PrepareScreenRun(run, x, service.url(), kSerial);
        const QString beats = run.file(QStringLiteral("probe-beats.bin"));
        run.environment().insert(QStringLiteral("CORVELANE_PROBE_BEATS"), beats);

        // The database, untimed: the program's own schema, one group of all
        // the contacts first in the tree with an empty subgroup under it.
        const int64_t built = NowNs();
        SetAppDirectory(run.folder());
        if (OpenDatabase() != 0)
            throw std::runtime_error("cannot open the database");
        const std::string groups =
            "DELETE FROM ContactGroup; INSERT INTO ContactGroup (GroupID, GroupName, MasterID) "
            "VALUES (" +
            std::to_string(kFirstGroup) + ",'客户',0),(" + std::to_string(kSubgroup) + ",'分部'," +
            std::to_string(kFirstGroup) + "),(" + std::to_string(kCopyGroup) + ",'" +
            kCopyGroupName.toStdString() + "',0)";
        if (ExecSql(nullptr, g_pDB, groups.c_str()) != SQLITE_OK ||
            GenerateContacts(contacts, kFirstGroup).count != contacts)
            throw std::runtime_error("cannot fill the database");
        CloseDatabase();
        SetAppDirectory(QString());
        std::fprintf(stderr, "built %d contacts in %.1f s (untimed)\n", contacts,
                     Ms(NowNs() - built) / 1000.0);

        PointerHeartbeat beat(x.display(), beats);
        Roads r(x, run, beat, contacts);
        run.start();
        if (!WaitUntil([&] { return r.WindowShown(QStringLiteral("登录")); },
                       std::chrono::milliseconds(30000)))
            throw std::runtime_error("the login window never showed");

        // Login: Enter at the login window, timed until the pane shows the
        // first group's count. The heartbeat's area is the middle of the
        // login window, where the main window shows next: the one hides and
        // the other maps in one turn of the loop.
        const QString login = x.windowNamed(QStringLiteral("登录"));
        QRect loginRect;
        for (const QString& line :
             x.xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), login})
                 .split(QLatin1Char('\n'))) {
            const QString value = line.section(QLatin1Char('='), 1);
            if (line.startsWith(QLatin1String("X=")))
                loginRect.moveLeft(value.toInt());
            else if (line.startsWith(QLatin1String("Y=")))
                loginRect.moveTop(value.toInt());
            else if (line.startsWith(QLatin1String("WIDTH=")))
                loginRect.setWidth(value.toInt());
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                loginRect.setHeight(value.toInt());
        }
        beat.SetArea(loginRect.center() -
                     QPoint(PointerHeartbeat::kAreaWidth / 2, PointerHeartbeat::kAreaHeight / 2));
        QThread::msleep(300);
        r.Measure(
            "login: Enter → first group of all contacts shows", "-",
            [&] {
                return x.pressUntil(QStringLiteral("Return"), QStringLiteral("登录"),
                                    [&] { return r.WindowShown(kMainTitle); });
            },
            [&] { return r.ShownIs(QStringLiteral("1042"), QString::number(contacts)); },
            "includes the login's call to the service");
        if (!r.WindowShown(kMainTitle) || !r.AimHeartbeat())
            throw std::runtime_error("the main window never showed");

        Calibrate(r);
        PaneRoads(r, "default");
        if (Wanted("姓名") || Wanted("发送短信") || Wanted("多行选择")) {
            // Sorted once the first row shows another contact.
            const QString firstBefore = r.PaneCell(0, 2);
            r.Measure(
                "sort: click the 姓名 header", "姓名",
                [&] {
                    return r.Click(
                        {QStringLiteral("header"), QStringLiteral("1014"), QStringLiteral("姓名")});
                },
                [&] { return r.PaneCell(0, 2) != firstBefore; });
            PaneRoads(r, "姓名");
        }
        PickerRoads(r);
        WizardRoads(r);
        CopyRoads(r);
        TreeDelete(r);
        PrintTable();
        run.command(QStringLiteral("quit"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "setup failed: %s\n", e.what());
        PrintTable();
        return 1;
    }
    return 0;
}
