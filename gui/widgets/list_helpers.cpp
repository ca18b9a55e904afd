/*
 * Fills and reads QTableWidget lists keyed by their column-0 text, loads the visible contact
 * fields into a combo box, and reads a view's selection as rows or as merged row ranges. Every
 * function but WidenColumnToHeading returns early, or with an empty result, for a null widget.
 */
#include "gui/widgets/list_helpers.h"

#include "contacts/contact_fields.h"
#include "contacts/field_settings.h"
#include "core/helpers.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSet>
#include <QTableWidget>

#include <algorithm>

namespace {

// A row whose column-0 cell has no item reads as an empty text, so such rows join as empty pieces
// and count as duplicates of one another.
QString CellText(const QTableWidget* list, int row) {
    const QTableWidgetItem* item = list->item(row, 0);
    return item ? item->text() : QString();
}

} // namespace

QString AddLinesToListCtrl(const QString& text, QTableWidget* list, const QStringList* names) {
    if (!list)
        return {};
    QStringList pieces;
    SplitString(text, QStringLiteral("\r\n"), pieces);
    // With names, a count mismatch adds nothing: three lines and two names return an empty text.
    if (pieces.isEmpty() || (names && names->size() != pieces.size()))
        return {};
    // A list without its columns would silently drop the cells.
    const int columnsNeeded = names ? 2 : 1;
    if (list->columnCount() < columnsNeeded)
        list->setColumnCount(columnsNeeded);
    QString added;
    const int first = list->rowCount();
    // All new rows are added in one call after the existing ones: a list of two rows and the text
    // "a\r\nb" gets rows 2 and 3.
    list->setRowCount(first + static_cast<int>(pieces.size()));
    for (int i = 0; i < pieces.size(); ++i) {
        list->setItem(first + i, 0, new QTableWidgetItem(pieces[i]));
        if (names)
            list->setItem(first + i, 1, new QTableWidgetItem(names->at(i)));
        // The result keeps a trailing comma: "a\r\nb" returns "a,b,".
        added += pieces[i] + QLatin1Char(',');
    }
    return added;
}

QString JoinListColumn(const QTableWidget* list) {
    if (!list)
        return {};
    QStringList texts;
    texts.reserve(list->rowCount());
    for (int row = 0; row < list->rowCount(); ++row)
        texts << CellText(list, row);
    return texts.join(QLatin1Char(','));
}

void RemoveDuplicateRows(QTableWidget* list) {
    if (!list)
        return;
    // From the bottom up, a text seen already belongs to a later row, which
    // is the one kept.
    QSet<QString> seen;
    // Removing a row shifts only the rows below it, which were already visited, so the loop index
    // stays valid.
    for (int row = list->rowCount() - 1; row >= 0; --row) {
        const QString text = CellText(list, row);
        if (seen.contains(text))
            list->removeRow(row);
        else
            seen.insert(text);
    }
}

void LoadVisibleFields(QComboBox* combo, const QString& condition, sqlite3* db) {
    if (!combo)
        return;
    for (const QString& name : VisibleFieldNames(condition, db))
        combo->addItem(FieldShownName(name), name);
}

std::vector<int> SelectedRows(const QAbstractItemView* list) {
    std::vector<int> rows;
    // selectedRows() lists only rows whose every column is selected, so a row with only some cells
    // selected is not returned.
    if (list && list->selectionModel())
        for (const QModelIndex& index : list->selectionModel()->selectedRows())
            rows.push_back(index.row());
    return rows;
}

std::vector<std::pair<int, int>> SelectedRowRanges(const QAbstractItemView* list) {
    std::vector<std::pair<int, int>> ranges;
    if (!list || !list->selectionModel())
        return ranges;
    for (const QItemSelectionRange& r : list->selectionModel()->selection())
        ranges.emplace_back(r.top(), r.bottom());
    std::sort(ranges.begin(), ranges.end());
    // Column-wise pieces of one row range overlap: merge them.
    std::vector<std::pair<int, int>> merged;
    for (const auto& r : ranges) {
        // Sorted ranges merge when the next begins at most one row after the last ends: (0,2),
        // (3,5), (7,7) become (0,5), (7,7).
        if (!merged.empty() && r.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    return merged;
}

void WidenColumnToHeading(QTableView* view, int column) {
    QHeaderView* header = view->horizontalHeader();
    const int needed = header->sectionSizeHint(column);
    if (needed > header->sectionSize(column))
        header->resizeSection(column, needed);
}
