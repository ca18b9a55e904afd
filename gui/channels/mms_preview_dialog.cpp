/*
 * Shows the frames of a multimedia message as fixed-size panes on a scrolling canvas, one
 * CMmsFrameWnd per frame, and can close itself after a count-down. Frames are given through
 * AddFrame or SetFrames before the first show. The first showEvent builds the panes, checks the
 * message size and starts the timer when auto-send is set. LayoutPanes works out the pane
 * positions from the viewport size and the frame count alone, and LayOut moves the existing panes
 * on every resize. The dialog ends with 0 to send, -1 when the user declines, and IDCANCEL from
 * reject.
 */
#include "gui/channels/mms_preview_dialog.h"

#include "channels/mms_checks.h"
#include "channels/mms_preview_files.h"
#include "core/app_globals.h"
#include "core/string_table.h"
#include "gui/channels/mms_frame_wnd.h"
#include "gui/widgets/widget_helpers.h"
#include "platform/msgbox.h"

#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int kColumnWidth = 192;
constexpr int kPaneWidth = 184;
constexpr int kPaneHeight = 257;
constexpr int kTopMargin = 30;
constexpr int kCountDownStart = 10;

// A function-local static, so it is shared by every dialog: a new value from SetTickInterval
// applies to each count-down started after it, and the caller gets back the previous value in
// milliseconds.
int& TickInterval() {
    static int interval = 1000;
    return interval;
}

} // namespace

CDlgMMSPreview::CDlgMMSPreview(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CDlgMMSPreview"));
    setWindowTitle(tr("预览彩信"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_canvas = new QWidget;
    m_scroll->setWidget(m_canvas);
    layout->addWidget(m_scroll);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CDlgMMSPreview::OnCountDownTick);
    // Four frames a row at an ordinary size; the user may maximise it, but it
    // does not open over the whole screen and the composer below.
    resize(800, 600);
}

CDlgMMSPreview::~CDlgMMSPreview() = default;

void CDlgMMSPreview::AddFrame(const MMSCONTENT& frame) {
    m_frames.push_back(frame);
}

void CDlgMMSPreview::SetFrames(std::vector<MMSCONTENT> frames) {
    m_frames = std::move(frames);
}

void CDlgMMSPreview::SetAutoSend(bool autoSend) {
    m_autoSend = autoSend;
}

int CDlgMMSPreview::SetTickInterval(int ms) {
    return std::exchange(TickInterval(), ms);
}

std::vector<QRect> CDlgMMSPreview::LayoutPanes(const QSize& client, int frames) {
    std::vector<QRect> rects;
    if (frames <= 0)
        return rects;
    // Each column takes 192 pixels, and the count is clamped to between 1 and the number of
    // frames; a viewport 800 wide gives 4 columns, but 3 frames give only 3.
    const int columns = std::clamp(client.width() / kColumnWidth, 1, frames);
    const int rows = (frames + columns - 1) / columns;
    int offset = 0;
    for (int k = 1; k <= frames; ++k) {
        const int r = (k + columns - 1) / columns;
        const int c = (k - 1) % columns;
        // Rows are 277 pixels apart. For a height of 600 with 5 frames in 4 columns (2 rows), row
        // 1 gives y = 75 - 347 + 277 = 5, and row 2 gives y = 282.
        const int y = ((client.height() - 207 * rows - 35) / 2) - 347 + 277 * r;
        const int x = ((client.width() - 162 * columns - (30 * columns - 30)) / 2) + kColumnWidth * c;
        // Only the first pane decides the offset, and every pane is shifted by it. With y = 5, the
        // offset is 30 - (5 - 30) = 55, so row 1's top lands at 30 and row 2's top at 307.
        if (k == 1 && y - kTopMargin < kTopMargin)
            offset = kTopMargin - (y - kTopMargin);
        rects.emplace_back(QPoint(x - 10, y - 30 + offset), QSize(kPaneWidth, kPaneHeight));
    }
    return rects;
}

void CDlgMMSPreview::LayOut() {
    const QSize client = m_scroll->viewport()->size();
    const std::vector<QRect> rects = LayoutPanes(client, static_cast<int>(m_frames.size()));
    // The panes are created once; later calls only move them, so a resize never duplicates panes
    // or repeats the size check.
    if (!m_laidOut) {
        m_laidOut = true;
        for (size_t i = 0; i < m_frames.size(); ++i) {
            const MMSCONTENT& frame = m_frames[i];
            auto* pane = new CMmsFrameWnd(m_canvas, static_cast<int>(i) + 1);
            // Pane numbers start at 1. A missing or empty picture path leaves the pane without a
            // picture, but its text is still set.
            if (!frame.picturePath.isEmpty() && QFile(frame.picturePath).exists())
                pane->ShowPicture(PreparePanePicture(frame.picturePath).shownPath);
            pane->SetText(frame.text);
            pane->show();
            m_panes.push_back(pane);
        }
        // Text counts toward the size. The title shows the frame count, the bytes and the
        // kilobytes by integer division, so 2500 bytes read as 2KB. Each problem gets its own
        // error box.
        const MmsSizeReport report = CheckMmsFiles(m_frames, g_nMmsMaxSize, /*countText=*/true);
        m_totalBytes = report.totalBytes;
        setWindowTitle(WithNumbers(tr("预览彩信　(共%d帧,占用%d字节,约%dKB)"),
                                   {qint64(m_frames.size()), m_totalBytes, m_totalBytes / 1024}));
        for (const QString& problem : report.problems)
            ShowMessageBox(problem, mb::IconError);
    }
    int bottom = 0;
    for (size_t i = 0; i < m_panes.size() && i < rects.size(); ++i) {
        m_panes[i]->move(rects[i].topLeft());
        // The canvas height uses the pane class's own height, not kPaneHeight.
        bottom = std::max(bottom, rects[i].top() + CMmsFrameWnd::kHeight);
    }
    // The canvas reaches down to the lowest pane, so the area scrolls to it.
    m_canvas->resize(client.width(), std::max(client.height(), bottom + 10));
}

void CDlgMMSPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A later show, after the dialog was hidden, neither rebuilds the panes nor restarts the
    // count-down.
    if (m_started)
        return;
    m_started = true;
    // The size problems are told before the count-down begins.
    LayOut();
    if (m_autoSend) {
        m_countDown = kCountDownStart;
        m_timer->start(TickInterval());
    }
}

void CDlgMMSPreview::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Resizes before the first show are ignored, because calling LayOut then would create the
    // panes early.
    if (m_laidOut)
        LayOut();
}

void CDlgMMSPreview::OnCountDownTick() {
    // The base title is taken on the first tick, after LayOut has set the size title, so each tick
    // replaces the count-down text rather than appending to it again.
    if (m_baseTitle.isEmpty())
        m_baseTitle = windowTitle();
    // The title shows 10 down to 0, and the tick that shows 0 closes the dialog, so with 1000 ms
    // ticks it closes about 11 seconds after the timer starts.
    const int shown = m_countDown;
    setWindowTitle(
        WithNumbers(m_baseTitle + QStringLiteral("       ") +
                        tr("本窗口%d秒后自动关闭并发送彩信，如要立即发送或取消，请单击“关闭”按钮进行选择"),
                    {shown}));
    if (shown <= 0) {
        m_timer->stop();
        done(0);
        return;
    }
    --m_countDown;
}

void CDlgMMSPreview::OnClose() {
    // The timer is stopped before the question box, because the box's event loop would still
    // deliver ticks and the count-down could close the dialog underneath it.
    m_timer->stop();
    if (!m_autoSend) {
        done(0);
        return;
    }
    const int answer = ShowMessageBox(LoadStr(214), mb::YesNo | mb::IconQuestion, LoadStr(129));
    // Yes ends the same way as a finished count-down (0); No ends with -1.
    done(answer == IDYES ? 0 : -1);
}

void CDlgMMSPreview::reject() {
    m_timer->stop();
    done(IDCANCEL);
}

void CDlgMMSPreview::closeEvent(QCloseEvent* event) {
    // The close box itself never hides the dialog; only done() in OnClose ends it.
    event->ignore();
    if (isVisible())
        OnClose();
}

void CDlgMMSPreview::keyPressEvent(QKeyEvent* event) {
    // Key presses that SwallowEnter consumes never reach QDialog's default handling.
    if (!SwallowEnter(event))
        QDialog::keyPressEvent(event);
}
