/*
 * Tests a list control that holds only a row count and asks an owner object for each cell's text,
 * each check box and each header click, instead of storing any rows itself. RecordingOwner logs
 * every range hint and every cell request, so a test can check that the control announces a row
 * range through CacheHint before asking for any cell in it. ListWindow builds a three-column
 * control over that owner and waits until the view's model has all its rows, which arrive in
 * steps. It also sends real header clicks, mouse moves and thumb releases. The tests cover the
 * sort arrow cycle, scrolling only when the thumb is released, hinting before painting, a million
 * rows, tool tips, owner-kept check boxes and a vector-backed row source shown through an owner.
 */
#include "gui/widgets/virtual_list_ctrl.h"

#include "core/virtual_list.h"
#include "tests/support/test_helpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// Answers every cell with "r<row>c<column>" and records what the list asked:
// each hint, each row asked for, and any row asked for outside the hint
// given last.
struct RecordingOwner : VirtualListOwner {
    // Each CacheHint call as a (first, last) pair in call order; back() is the range in force when
    // a cell is asked for.
    std::vector<std::pair<int, int>> hints;
    std::vector<int> rowsAsked;
    // Counts requests for rows outside the latest hint, and any request made before the first
    // hint; the tests expect it to stay zero.
    int askedOutsideHint = 0;
    // Returned from HeaderClicked: true means the owner takes the click, and the control must then
    // leave its sort arrow and its signal alone.
    bool handlesHeader = false;
    std::vector<int> headerClicks;

    void CacheHint(int first, int last) override { hints.emplace_back(first, last); }
    QString CellText(int row, int column) override {
        rowsAsked.push_back(row);
        // With no hint yet, every row counts as outside.
        if (hints.empty() || row < hints.back().first || row > hints.back().second)
            ++askedOutsideHint;
        return QStringLiteral("r%1c%2").arg(row).arg(column);
    }
    bool HeaderClicked(int column) override {
        headerClicks.push_back(column);
        return handlesHeader;
    }
    void Forget() {
        hints.clear();
        rowsAsked.clear();
        askedOutsideHint = 0;
    }
};

// The owner is declared before the list, so it is built first and destroyed after the list, which
// keeps a pointer to it from SetOwner on.
struct ListWindow {
    RecordingOwner owner;
    CVirtualListCtrl list;
    // The widths add up to 95 + 80 + 80 = 255 pixels, narrower than the 320-pixel window, so there
    // is empty space to the right of the last column for the tool tip test.
    explicit ListWindow(int rows) {
        list.InsertColumn(0, QStringLiteral("手机号码"), 95);
        list.InsertColumn(1, QStringLiteral("联系人"), 80);
        list.InsertColumn(2, QStringLiteral("备注"), 80);
        list.SetOwner(&owner);
        list.SetItemCount(rows);
        list.resize(320, 240);
        list.show();
        QApplication::processEvents();
        // A long list reaches the view in steps, one per turn of the loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return list.model()->rowCount() == rows; }));
    }
    // The rows the viewport shows, wholly or in part.
    std::pair<int, int> PaintedRows() const {
        // rowAt returns -1 for a point below the last row, so a list shorter than the viewport
        // (five rows, say) falls back to its final row as the last painted one.
        const int first = list.rowAt(0);
        int last = list.rowAt(list.viewport()->height() - 1);
        if (last < 0)
            last = list.ItemCount() - 1;
        return {first, last};
    }
    void ClickHeader(int column) {
        // Press and release at the centre of the section, sent to the header's viewport, so the
        // header reacts as it would to a real click and reports it to the control.
        QHeaderView* header = list.horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, header->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &release);
    }
    void MoveMouse(const QPoint& at) {
        QWidget* viewport = list.viewport();
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    // The thumb dragged to p and let go there.
    void ReleaseThumbAt(int p) {
        QScrollBar* bar = list.verticalScrollBar();
        // Without this, setSliderPosition would count as a plain value change rather than a drag.
        bar->setSliderDown(true);
        bar->setSliderPosition(p);
        bar->setSliderDown(false);
        QApplication::processEvents();
    }
};

// Each step sets whether the owner takes the click and whether sorting is on, then clicks a column
// or clears the arrow. It then checks the control's column and direction, the header's indicator
// and whether exactly one sortChanged fired.
TEST(VirtualList, HeaderClicksMoveTheSortArrowUnlessTheOwnerTakesThem) {
    ListWindow w(100);
    QHeaderView* header = w.list.horizontalHeader();
    std::vector<std::pair<int, int>> changes;
    QObject::connect(&w.list, &CVirtualListCtrl::sortChanged,
                     [&changes](int column, int direction) { changes.emplace_back(column, direction); });
    // The starting state is no sort column with direction 1, so the first click on any column
    // shows the up arrow.
    EXPECT_EQ(w.list.SortColumn(), -1);
    EXPECT_EQ(w.list.SortDirection(), 1);

    struct Step {
        const char* what;
        bool ownerHandles;
        bool sortingOn;
        int column; // -1: ClearSortArrow instead of a click
        int sortColumn;
        int direction;
        bool signalled;
    };
    const Step steps[] = {
        {"first click: up arrow", false, true, 1, 1, 1, true},
        {"same column: down arrow", false, true, 1, 1, -1, true},
        {"third click: up again", false, true, 1, 1, 1, true},
        {"another column takes the up arrow", false, true, 2, 2, 1, true},
        {"handled by the owner: arrow stays", true, true, 0, 2, 1, false},
        {"handled on the arrow's column: stays", true, true, 2, 2, 1, false},
        {"sorting off: arrow stays", false, false, 0, 2, 1, false},
        {"cleared", false, true, -1, -1, 1, false},
        {"after clearing, a click starts up", false, true, 2, 2, 1, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        w.owner.handlesHeader = s.ownerHandles;
        w.list.SetSortingOn(s.sortingOn);
        // Both counts are taken before the step, so each check compares only what this one step
        // added.
        const size_t signalsBefore = changes.size();
        const size_t offersBefore = w.owner.headerClicks.size();
        if (s.column < 0) {
            w.list.ClearSortArrow();
        } else {
            w.ClickHeader(s.column);
            // Every click is offered to the owner first.
            ASSERT_EQ(w.owner.headerClicks.size(), offersBefore + 1);
            EXPECT_EQ(w.owner.headerClicks.back(), s.column);
        }
        EXPECT_EQ(w.list.SortColumn(), s.sortColumn);
        EXPECT_EQ(w.list.SortDirection(), s.direction);
        // What the header shows is the control's arrow, not the header's own flip.
        EXPECT_EQ(header->sortIndicatorSection(), s.sortColumn);
        // The order is checked only while a column is set; after clearing, no section carries an
        // arrow whose order would matter.
        if (s.sortColumn >= 0) {
            EXPECT_EQ(header->sortIndicatorOrder(),
                      s.direction > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
        }
        EXPECT_EQ(changes.size(), signalsBefore + (s.signalled ? 1 : 0));
        if (s.signalled) {
            EXPECT_EQ(changes.back(), std::make_pair(s.sortColumn, s.direction));
        }
    }
}

// 500,000 rows gives the bar a range larger than one page. A released position p puts row p at the
// top, so the bar's values count rows.
TEST(VirtualList, ReleasedThumbPutsItsRowOnTopAndTheEndShowsTheLastRow) {
    constexpr int kRows = 500'000;
    ListWindow w(kRows);
    QScrollBar* bar = w.list.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Read once after loading, so every later stop at max targets the same end position.
    const int max = bar->maximum();

    // While the thumb is held the view stays where it is.
    bar->setSliderDown(true);
    // Moving the held slider to 250,000 must not scroll yet; the view is expected to jump there
    // only when the slider is released below.
    bar->setSliderPosition(kRows / 2);
    QApplication::processEvents();
    EXPECT_EQ(w.list.rowAt(0), 0);
    bar->setSliderDown(false);
    QApplication::processEvents();
    EXPECT_EQ(w.list.rowAt(0), kRows / 2);

    // Down, up, down again and back to the start, each from the last stop.
    // Row p lands on top; at the end the last row sits at the bottom of a
    // full page (the row above the last page may show in part).
    const int stops[] = {max, kRows / 2, 1000, 400'000, max, 0, 250'001};
    // Each stop starts from the one before, so the jumps go both ways and reach both ends;
    // LastThumbPos must echo the released value exactly.
    for (int p : stops) {
        SCOPED_TRACE(p);
        w.ReleaseThumbAt(p);
        EXPECT_EQ(w.list.LastThumbPos(), p);
        const QRect lastRow = w.list.visualRect(w.list.model()->index(kRows - 1, 0));
        const QRect viewport = w.list.viewport()->rect();
        // At the end the last row must lie wholly inside the viewport, and one more row height
        // below it must overrun the viewport, so the last page is full rather than half empty.
        if (p == max) {
            EXPECT_TRUE(viewport.contains(lastRow));
            EXPECT_GT(lastRow.bottom() + lastRow.height(), viewport.height());
            // The top row may be the one above the last page showing in part, hence max - 1 rather
            // than max.
            EXPECT_GE(w.list.rowAt(0), max - 1);
        } else {
            // Away from the end the released row sits exactly at the top edge, and the last row of
            // 500,000 stays out of view.
            EXPECT_EQ(w.list.rowAt(0), p);
            EXPECT_EQ(w.list.visualRect(w.list.model()->index(p, 0)).top(), 0);
            EXPECT_FALSE(viewport.contains(lastRow));
        }
    }
}

// The same thumb behaviour, this time through real mouse events on the scroll bar instead of its
// setters.
TEST(VirtualList, ThumbDraggedWithTheMouseScrollsOnRelease) {
    constexpr int kRows = 500'000;
    ListWindow w(kRows);
    QScrollBar* bar = w.list.verticalScrollBar();
    QApplication::processEvents();
    // Press on the thumb (at the top), drag it to the bottom of the bar, let go.
    const QPoint onThumb(bar->width() / 2, bar->width() + 4);
    const QPoint atEnd(bar->width() / 2, bar->height() - 1);
    QMouseEvent press(QEvent::MouseButtonPress, onThumb, bar->mapToGlobal(onThumb), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &press);
    // If the press missed the thumb, the drag and release below would test nothing.
    ASSERT_TRUE(bar->isSliderDown());
    QMouseEvent move(QEvent::MouseMove, atEnd, bar->mapToGlobal(atEnd), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(bar, &move);
    QApplication::processEvents();
    // After the drag but before the release, the view still shows row 0.
    EXPECT_EQ(w.list.rowAt(0), 0);
    QMouseEvent release(QEvent::MouseButtonRelease, atEnd, bar->mapToGlobal(atEnd), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &release);
    QApplication::processEvents();
    // Releasing at the bar's bottom end gives the same result as releasing at max: the top row is
    // at or next to max.
    EXPECT_GE(w.list.rowAt(0), bar->maximum() - 1);
    EXPECT_TRUE(w.list.viewport()->rect().contains(w.list.visualRect(w.list.model()->index(kRows - 1, 0))));
}

// The positions include the bar's maximum and near neighbours (5001 after 9000 and max, 4990 after
// 5001), so some paints fall inside or overlap a range already hinted.
TEST(VirtualList, EveryPaintedRowIsHintedBeforeItIsAskedFor) {
    ListWindow w(10'000);
    // The maximum is read once the rows have loaded.
    const int positions[] = {0, 37, 5000, 9000, w.list.verticalScrollBar()->maximum(), 5001, 4990};
    for (int p : positions) {
        SCOPED_TRACE(p);
        w.list.verticalScrollBar()->setValue(p);
        const size_t hintsBefore = w.owner.hints.size();
        // Only rowsAsked is cleared; askedOutsideHint keeps counting over every position, so one
        // unhinted request anywhere fails the later checks.
        w.owner.rowsAsked.clear();
        (void)w.list.grab();
        // grab() renders the widget immediately, so every paint request has happened by the time
        // the painted rows are worked out.
        const auto [first, last] = w.PaintedRows();
        ASSERT_GE(first, 0);
        // At most one hint for the painted range (none when the last one
        // holds it already), and the hint in force covers every painted row.
        EXPECT_LE(w.owner.hints.size(), hintsBefore + 1);
        ASSERT_FALSE(w.owner.hints.empty());
        EXPECT_LE(w.owner.hints.back().first, first);
        EXPECT_GE(w.owner.hints.back().second, last);
        // Checks the whole run so far, not just this paint.
        EXPECT_EQ(w.owner.askedOutsideHint, 0);
        // Every painted row was asked for, once per column, and nothing else.
        std::map<int, int> asked;
        for (int row : w.owner.rowsAsked)
            ++asked[row];
        // Every painted row is asked for and no other. With rows 37 to 45 painted, for example,
        // nine distinct rows are expected, each asked for three times, once per column.
        EXPECT_EQ(asked.size(), static_cast<size_t>(last - first + 1));
        for (const auto& [row, times] : asked) {
            EXPECT_GE(row, first);
            EXPECT_LE(row, last);
            EXPECT_EQ(times, 3) << row;
        }
    }

    // A second paint of the same rows needs no new hint; changed rows do.
    size_t hintsBefore = w.owner.hints.size();
    (void)w.list.grab();
    // The same rows painted again need no new hint.
    EXPECT_EQ(w.owner.hints.size(), hintsBefore);
    // RedrawItems marks the rows as changed, so the next paint hints again even though the range
    // is the same.
    w.list.RedrawItems();
    (void)w.list.grab();
    EXPECT_EQ(w.owner.hints.size(), hintsBefore + 1);
    // A cell asked for outside any painting (here its tool tip text) gets
    // its own hint first.
    hintsBefore = w.owner.hints.size();
    // A model read outside painting must also hint first. The view sits near row 4990 here, so row
    // 2 lies outside the last painted hint.
    EXPECT_EQ(w.list.model()->index(2, 1).data().toString(), "r2c1");
    EXPECT_EQ(w.owner.hints.size(), hintsBefore + 1);
    EXPECT_EQ(w.owner.askedOutsideHint, 0);
}

// A million rows must be set quickly and must not cause any per-row cell requests; only rows that
// are painted are ever asked for.
TEST(VirtualList, AMillionRowsAreSetAtOnceAndOnlyPaintedRowsAreAskedFor) {
    // Starting from zero rows means the timing below covers just the jump to a million.
    ListWindow w(0);
    QElapsedTimer timer;
    timer.start();
    // TimeBoundMs gives the bound in milliseconds that each timing check uses.
    w.list.SetItemCount(1'000'000);
    const qint64 setMs = timer.elapsed();
    EXPECT_LT(setMs, TimeBoundMs(250));
    // Setting the count alone asks for no cell at all.
    EXPECT_TRUE(w.owner.rowsAsked.empty());
    EXPECT_EQ(w.list.ItemCount(), 1'000'000);
    // The view gets the rows in steps, the event loop turning in between.
    EXPECT_LT(w.list.model()->rowCount(), 1'000'000);
    // The rows reach the model over several turns of the event loop, so the test waits for the
    // full count.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.list.model()->rowCount() == 1'000'000; }));

    (void)w.list.grab();
    const auto [first, last] = w.PaintedRows();
    EXPECT_EQ(first, 0);
    // A 240-pixel-high window shows far fewer than 50 rows, so only the top handful may be asked
    // for.
    EXPECT_LT(last, 50);
    ASSERT_FALSE(w.owner.rowsAsked.empty());
    for (int row : w.owner.rowsAsked) {
        EXPECT_GE(row, first);
        EXPECT_LE(row, last);
    }

    // A typed letter does not search the rows through the owner.
    w.owner.rowsAsked.clear();
    // A typed letter could start a keyboard search that reads cell text row by row. Fewer than 100
    // requests means only repainting happened, and the current row stays at 0.
    w.list.setCurrentIndex(w.list.model()->index(0, 0));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    QApplication::sendEvent(&w.list, &key);
    // No cell text begins with z, so a search that did run would still leave row 0 current; the
    // request count is what shows no search ran.
    EXPECT_LT(w.owner.rowsAsked.size(), 100u);
    EXPECT_EQ(w.list.currentIndex().row(), 0);

    // Shrinking and growing again is no per-row work either, and a list
    // cut while it still grows stops growing there.
    timer.restart();
    w.list.SetItemCount(10);
    w.list.SetItemCount(1'000'000);
    EXPECT_LT(timer.elapsed(), TimeBoundMs(500));
    // The count is cut to 150,000 while the jump back to a million may still be loading; the
    // loading must stop at the new count.
    w.list.SetItemCount(150'000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.list.model()->rowCount() == 150'000; }));
    // Three more turns of the loop give any leftover loading step a chance to run; the count must
    // still be 150,000 afterwards.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(w.list.model()->rowCount(), 150'000);
    EXPECT_EQ(w.list.ItemCount(), 150'000);
}

// Hover tool tips show the full text of the cell under the mouse and are empty over blank space;
// the control keeps the text it last chose in ToolTipText.
TEST(VirtualList, ToolTipShowsTheFullTextOfTheCellUnderTheMouse) {
    ListWindow w(5);
    // Tool tips must be switched on before any mouse move can show one.
    ASSERT_TRUE(w.list.InitToolTips());
    auto centre = [&](int row, int column) {
        return w.list.visualRect(w.list.model()->index(row, column)).center();
    };
    const QRect lastRow = w.list.visualRect(w.list.model()->index(4, 0));
    // These two asserts make sure blank space exists below the fifth row and to the right of the
    // 255-pixel columns; otherwise the empty-space cases would land on cells.
    ASSERT_LT(lastRow.bottom() + 10, w.list.viewport()->height());
    // 255 + 5 = 260 pixels, just past the right edge of the last column.
    const int pastColumns = w.list.horizontalHeader()->length() + 5;
    ASSERT_LT(pastColumns, w.list.viewport()->width());

    struct Case {
        const char* what;
        QPoint at;
        QString text;
    };
    const Case cases[] = {
        {"first cell, hovered first", centre(0, 0), "r0c0"},
        {"another cell", centre(3, 1), "r3c1"},
        {"below the last row", QPoint(10, lastRow.bottom() + 10), ""},
        {"back on a cell", centre(4, 2), "r4c2"},
        {"right of the last column", QPoint(pastColumns, centre(1, 0).y()), ""},
        {"the same cell after empty space", centre(4, 2), "r4c2"},
    };
    // The cases run in order against the same control, so each one also checks the change from the
    // case before, such as returning to a cell after blank space.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.MoveMouse(c.at);
        EXPECT_EQ(w.list.ToolTipText(), c.text);
        // QToolTip is checked only when text is expected; over blank space only ToolTipText is
        // checked.
        if (!c.text.isEmpty()) {
            // Shown at once, without the usual hover delay.
            EXPECT_TRUE(QToolTip::isVisible());
            EXPECT_EQ(QToolTip::text(), c.text);
        }
    }

    // A tool tip request where no mouse move was seen answers for the cell
    // under it, and none over empty space.
    const QPoint cell = centre(2, 1);
    // A ToolTip help event with no mouse move before it must still resolve the cell under its own
    // position.
    QHelpEvent help(QEvent::ToolTip, cell, w.list.viewport()->mapToGlobal(cell));
    QApplication::sendEvent(w.list.viewport(), &help);
    EXPECT_EQ(w.list.ToolTipText(), "r2c1");
    EXPECT_EQ(QToolTip::text(), "r2c1");
    const QPoint below(10, lastRow.bottom() + 10);
    QHelpEvent helpBelow(QEvent::ToolTip, below, w.list.viewport()->mapToGlobal(below));
    QApplication::sendEvent(w.list.viewport(), &helpBelow);
    EXPECT_EQ(w.list.ToolTipText(), "");
}

// Ticks in the first column only; the owner keeps the ticked rows.
struct TickingOwner : RecordingOwner {
    // Rows the owner holds as ticked; the list reads and writes ticks only through the two
    // overrides below.
    std::set<int> ticked;
    // Returning nullopt for columns other than 0 means those cells have no check box, so
    // CheckStateRole has no value there.
    std::optional<bool> CellChecked(int row, int column) override {
        if (column != 0)
            return std::nullopt;
        return ticked.count(row) > 0;
    }
    void SetCellChecked(int row, int column, bool checked) override {
        // Fails the test if the list ever writes a tick to any column but the first.
        ASSERT_EQ(column, 0);
        if (checked)
            ticked.insert(row);
        else
            ticked.erase(row);
    }
};

// The control is never shown here; the model answers and accepts check states without any
// painting.
TEST(VirtualList, CheckBoxesAreTheOwners) {
    TickingOwner owner;
    owner.ticked = {2};
    CVirtualListCtrl list;
    list.InsertColumn(0, QStringLiteral("手机号码"), 95);
    list.InsertColumn(1, QStringLiteral("联系人"), 80);
    list.SetOwner(&owner);
    list.SetItemCount(1000);
    QAbstractItemModel* model = list.model();
    // Row 2 starts ticked through the owner's set, not through the list.
    EXPECT_EQ(model->index(2, 0).data(Qt::CheckStateRole), QVariant(Qt::Checked));
    EXPECT_EQ(model->index(3, 0).data(Qt::CheckStateRole), QVariant(Qt::Unchecked));
    EXPECT_FALSE(model->index(2, 1).data(Qt::CheckStateRole).isValid());

    // What the view writes back (a click or Space on the box) reaches the owner.
    EXPECT_TRUE(model->setData(model->index(3, 0), Qt::Checked, Qt::CheckStateRole));
    // Unticking row 2 after ticking row 3 leaves exactly {3}, so each write reached the owner in
    // both directions.
    EXPECT_TRUE(model->setData(model->index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(owner.ticked, std::set<int>{3});
    EXPECT_EQ(model->index(3, 0).data(Qt::CheckStateRole), QVariant(Qt::Checked));
    // Check state reads and writes also come after a hint, just as cell text does.
    EXPECT_EQ(owner.askedOutsideHint, 0);
}

// The smallest row source: rows by position, keys alongside.
class ArrayList : public VIRTUAL_LIST {
public:
    // Rows are kept in insertion order in m_rows; any index outside 0 to count - 1 is refused.
    int GetCount() const override { return static_cast<int>(m_rows.size()); }
    // Out-of-range keys read as -1.
    qint64 GetKey(int i) const override { return Inside(i) ? m_rows[i].first : -1; }
    bool GetRow(int i, qint64* key, QString* row) const override {
        if (!Inside(i))
            return false;
        *key = m_rows[i].first;
        *row = m_rows[i].second;
        return true;
    }
    int GetContactId(int) const override { return 0; }
    // Linear scan, first match wins; a null row pointer only reports whether the key exists.
    bool Lookup(qint64 key, QString* row) const override {
        for (const auto& r : m_rows)
            if (r.first == key) {
                if (row)
                    *row = r.second;
                return true;
            }
        return false;
    }
    bool SetRow(int i, qint64 key, const QString& row) override {
        if (!Inside(i))
            return false;
        m_rows[i] = {key, row};
        return true;
    }
    // An index equal to the count appends an empty row first, so the list grows one row at a time.
    // An index past the end is refused. The key must not be null; a null name stores an empty
    // string.
    bool SetItem(int index, const qint64* key, const QString* name, int = 0) override {
        // For example, with 2 rows, SetItem(2, ...) appends a third row and fills it, while
        // SetItem(3, ...) fails.
        if (index == GetCount())
            m_rows.emplace_back();
        if (!Inside(index))
            return false;
        m_rows[index] = {*key, name ? *name : QString()};
        return true;
    }
    bool RemoveAt(int i) override {
        if (!Inside(i))
            return false;
        m_rows.erase(m_rows.begin() + i);
        return true;
    }
    // Walking from the back keeps earlier removals from shifting later positions, as long as the
    // indexes are in ascending order. With {1, 3}, row 3 goes first, then row 1. Failed removals
    // are simply not counted.
    int RemoveRows(const std::vector<int>& indexes) override {
        int removed = 0;
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it)
            removed += RemoveAt(*it) ? 1 : 0;
        return removed;
    }
    // Both free calls empty the same vector.
    void FreeItems() override { m_rows.clear(); }
    void FreeRows() override { m_rows.clear(); }
    int DomesticCount() const override { return GetCount(); }
    int InternationalCount() const override { return 0; }

private:
    bool Inside(int i) const { return i >= 0 && i < GetCount(); }
    std::vector<std::pair<qint64, QString>> m_rows;
};

// A dialog's way of showing a row source: number and name columns from it.
struct SourceOwner : VirtualListOwner {
    // Must be set before the list asks for any cell, since CellText reads through it without a
    // check.
    const VIRTUAL_LIST* source = nullptr;
    QString CellText(int row, int column) override {
        qint64 key = -1;
        QString name;
        // A row the source cannot give shows as an empty cell.
        if (!source->GetRow(row, &key, &name))
            return {};
        // Column 0 shows the key in decimal; every other column shows the name.
        return column == 0 ? QString::number(key) : name;
    }
};

TEST(VirtualList, ARowSourceFeedsTheListThroughItsOwner) {
    ArrayList numbers;
    // The third key gets no name, so its second cell must be empty.
    const qint64 keys[] = {13800000001, 13800000002, 13800000003};
    const QString names[] = {QStringLiteral("张三"), QStringLiteral("李四")};
    numbers.SetItem(0, &keys[0], &names[0]);
    numbers.SetItem(1, &keys[1], &names[1]);
    numbers.SetItem(2, &keys[2], nullptr);
    QString found;
    EXPECT_TRUE(numbers.Lookup(keys[1], &found));
    EXPECT_EQ(found, names[1]);
    // A null pointer is allowed when only the key's existence matters.
    EXPECT_FALSE(numbers.Lookup(42, nullptr));
    // Index 3 is one past the three rows, so the key comes back as -1.
    EXPECT_EQ(numbers.GetKey(3), -1);

    SourceOwner owner;
    owner.source = &numbers;
    CVirtualListCtrl list;
    list.InsertColumn(0, QStringLiteral("手机号码"), 95);
    list.InsertColumn(1, QStringLiteral("联系人"), 80);
    list.SetOwner(&owner);
    // The list holds only the count. After the source changes, the count has to be set again, as
    // it is after RemoveAt below.
    list.SetItemCount(numbers.GetCount());
    QAbstractItemModel* model = list.model();
    EXPECT_EQ(model->index(0, 0).data().toString(), "13800000001");
    EXPECT_EQ(model->index(1, 1).data().toString(), QStringLiteral("李四"));
    EXPECT_EQ(model->index(2, 1).data().toString(), "");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("联系人"));
    EXPECT_EQ(list.horizontalHeader()->sectionSize(0), 95);

    numbers.RemoveAt(0);
    list.SetItemCount(numbers.GetCount());
    EXPECT_EQ(model->rowCount(), 2);
    // With the first row removed, the second key moves up to row 0.
    EXPECT_EQ(model->index(0, 0).data().toString(), "13800000002");
}

} // namespace
