// The contact import's windows driven as a user would: choosing the source
// (browsed, dropped, a database), the column mapping, the group step, the
// keys of the wizard and the import on its worker.
#include "contacts/contact_import.h"
#include "contacts/spreadsheet.h"
#include "contacts/xlsx_writer.h"
#include "core/database.h"
#include "core/sql.h"
#include "core/string_table.h"
#include "gui/contacts/import2_dialog.h"
#include "gui/contacts/import3_dialog.h"
#include "gui/contacts/import_field_panel.h"
#include "gui/contacts/import_wnd_dialog.h"
#include "gui/contacts/odbc_source_dialog.h"
#include "gui/shell/app_control.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/tree_helpers.h"
#include "tests/support/contacts_fixture.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/msgbox_recorder.h"
#include "tests/support/old_db_fixture.h"
#include "tests/support/test_helpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// Drives the contact import wizard's dialogs against the fixture's contact database. A recording
// modal runner stands in for every modal run, and message boxes are recorded instead of shown, so
// each nested step can be inspected or answered through the m_onModal hook. Tests build
// CDlgImportWND (source choice), CDlgImport2 (column mapping through its CDlgImportField panel),
// CDlgImport3 (groups and the import itself) or CDlgOdbcSource directly and set their public
// members. They then click controls by object name and check the boxes shown, the modal classes
// opened, each dialog's result and the rows left in ContactList. Work done on a worker is awaited
// with Settled or WaitUntil before checking.
const QString kConnectionError = QStringLiteral("连接数据库异常!\r\n错误信息:");

// Reads the entries in their current order. The panel rebuilds a list when it gains focus, so call
// this after Focus when the offered columns matter.
QStringList Items(const QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// The focus arriving at a list, as a click or a Tab would bring it.
void Focus(QWidget* w) {
    // The focus-in event is sent straight to the widget rather than through setFocus, so the list
    // reacts even when its window is not shown or active.
    QFocusEvent event(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(w, &event);
}

// A user picking `text` in the list.
void Choose(QComboBox* list, const QString& text) {
    Focus(list);
    // findText gives -1 when the panel withholds the column, for example one another field already
    // holds. The assertion then records a fatal failure and leaves Choose without choosing, though
    // the calling test itself goes on.
    const int index = list->findText(text);
    ASSERT_GE(index, 0) << text.toStdString() << " not offered";
    // setCurrentIndex alone does not raise activated, the signal a real pick raises. Emitting it
    // by hand is what makes the panel record the choice in m_mapColumns.
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// The window's worker has finished what it was doing.
bool Settled(CDlgImportWND& window) {
    // Polls busy() until the worker is idle, within the bound TimeBoundMs derives from 10000. A
    // false result means the worker was still busy when time ran out, so callers wrap this in
    // ASSERT_TRUE.
    return WaitUntil([&] { return !window.busy(); }, std::chrono::milliseconds(TimeBoundMs(10000)));
}

// Adds to the contacts fixture a recorder of message boxes, the class names of the modals run so
// far, and a hook that decides each modal's result.
class ImportWindowTest : public ContactsFixtureTest {
protected:
    void SetUp() override {
        ContactsFixtureTest::SetUp();
        // Each modal is logged by class name before the hook runs. With no hook set, the dialog
        // counts as rejected, which is why tests that expect no step check that m_modals stays
        // empty.
        m_previousRunner = SetModalRunner([this](QDialog& dialog) {
            m_modals << QString::fromLatin1(dialog.metaObject()->className());
            return m_onModal ? m_onModal(dialog) : int(QDialog::Rejected);
        });
    }
    void TearDown() override {
        // Puts back what the tests may change: the runner saved in SetUp, a file name queued for a
        // browse that no click consumed, a quit request, and the language switched by the English
        // cases.
        SetModalRunner(m_previousRunner);
        SetNextFileName(std::nullopt);
        ClearQuitRequest();
        SetUiLanguage(kLangChinese);
        ContactsFixtureTest::TearDown();
    }

    // Writes the bytes under the fixture's temporary folder and returns the full path for that
    // relative name, the form a dialog receives.
    QString write(const QString& relative, const QByteArray& bytes) {
        m_folder->writeFile(relative, bytes);
        return m_folder->file(relative);
    }
    // The types of the boxes shown so far, icon and buttons.
    std::vector<unsigned> boxTypes() const {
        // Kept in the order shown, so comparing with a one-element vector also proves that exactly
        // one box appeared.
        std::vector<unsigned> types;
        for (const MessageBoxRequest& r : m_boxes.shown())
            types.push_back(r.type);
        return types;
    }
    // Counts every contact row, so tests compare before and after rather than against a fixed
    // number.
    int contactCount() { return int(QueryScalar(g_pDB, "SELECT COUNT(*) FROM ContactList")); }

    MessageBoxRecorder m_boxes;
    QStringList m_modals;
    // Tests assign a lambda per case. Lambdas that capture locals must be replaced before those
    // locals go out of scope.
    std::function<int(QDialog&)> m_onModal;
    // The runner installed before SetUp, restored in TearDown.
    ModalRunner m_previousRunner;
};

TEST_F(ImportWindowTest, TheWindowsSpeakEnglish) {
    // Every dialog is built after the switch to English. A false return means the switch failed,
    // and nothing after it would mean anything.
    ASSERT_TRUE(SetUiLanguage(kLangEnglish));
    const QStringList columns{"name", "mobile"};
    const struct {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
    } dialogs[] = {
        {"import window", [] { return std::make_unique<CDlgImportWND>(); }},
        {"ODBC source", [] { return std::make_unique<CDlgOdbcSource>(); }},
        {"group step", [] { return std::make_unique<CDlgImport3>(); }},
    };
    // Every text each dialog shows is checked for Chinese characters; SCOPED_TRACE names the
    // dialog on failure.
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        const std::unique_ptr<QDialog> dialog = d.make();
        for (const QString& shown : ShownTexts(*dialog))
            EXPECT_FALSE(HasChinese(shown)) << shown.toStdString();
    }
    // The mapping step's own controls; the field names come from the database.
    CDlgImport2 mapping(&columns, kImportCsv);
    EXPECT_EQ(mapping.windowTitle(), "Import contacts");
    // These object names are the mapping step's own labels and buttons. Anything that is not a
    // QLabel is read as a QPushButton, so an id added here must be one of the two.
    for (const char* id : {"1125", "1092", "1004", "1003"}) {
        QWidget* w = Child<QWidget>(mapping, id);
        const QString text =
            qobject_cast<QLabel*>(w) ? static_cast<QLabel*>(w)->text() : static_cast<QPushButton*>(w)->text();
        EXPECT_FALSE(text.isEmpty() || HasChinese(text)) << id << " " << text.toStdString();
    }
    // The leading asterisk marks the mobile field as required, as in the Chinese label the panel
    // test checks.
    EXPECT_EQ(Child<QLabel>(mapping, "104")->text(), "*Mobile or PHS:");
}

// ---- the column-mapping panel ---------------------------------------------------------

using ColumnMapping = ImportWindowTest;

TEST_F(ColumnMapping, OneRowPerFieldInUseAndVisibleTheMobileNumberMarked) {
    // The panel is rebuilt three times below from the same columns, with field flags changed in
    // the database between builds.
    const QStringList columns{"姓名", "手机"};
    {
        CDlgImportField panel(&columns);
        // The fixture switches 21 and 31 on and 22 off; 23..34 are off.
        std::vector<int> listed;
        // Each row's list is named after its field id, so probing ids 1 to 34 finds which rows
        // exist without knowing the layout.
        for (int id = 1; id <= 34; ++id)
            if (panel.findChild<QComboBox*>(QString::number(id)))
                listed.push_back(id);
        // Fields 1 to 21 and then 31, in id order: the ones the fixture leaves both in use and
        // visible.
        std::vector<int> expected;
        for (int id = 1; id <= 21; ++id)
            expected.push_back(id);
        expected.push_back(31);
        EXPECT_EQ(listed, expected);
        EXPECT_EQ(panel.RowCount(), int(expected.size()));

        EXPECT_EQ(Child<QLabel>(panel, "102")->text(), "姓名:");
        EXPECT_EQ(Child<QLabel>(panel, "122")->text(), "爱好:");
        const QLabel* mobile = Child<QLabel>(panel, "104");
        EXPECT_EQ(mobile->text(), "*手机或小灵通:");
        // The required field is painted red through its style sheet. The check looks for the RGB
        // text, so a colour written another way would fail here.
        EXPECT_TRUE(mobile->styleSheet().contains("255, 0, 0")) << mobile->styleSheet().toStdString();
        EXPECT_FALSE(Child<QLabel>(panel, "102")->styleSheet().contains("255, 0, 0"));
        // Rows go down in field order, each label beside its list.
        EXPECT_LT(Child<QLabel>(panel, "104")->y(), Child<QLabel>(panel, "122")->y());
        EXPECT_LT(Child<QLabel>(panel, "122")->y(), Child<QLabel>(panel, "132")->y());
        EXPECT_EQ(Child<QLabel>(panel, "104")->buddy(), Child<QComboBox>(panel, "3"));
        // The panel records which field ids hold the birthday and the special date. The block
        // after the update shows this drops to 0 once the birthday row is hidden.
        EXPECT_EQ(panel.m_nBirthdayField, 4);
        EXPECT_EQ(panel.m_nSpecialDateField, 5);
    }
    // A hidden field has no row; with nothing in use the panel is empty.
    ExecSql(nullptr, g_pDB, "UPDATE fieldDisplay SET isVisible=0 WHERE fieldID=4");
    {
        // Built after hiding field 4, so the panel reads the new flag: no list for it, and no
        // birthday field.
        CDlgImportField panel(&columns);
        EXPECT_EQ(panel.findChild<QComboBox*>("4"), nullptr);
        EXPECT_EQ(panel.m_nBirthdayField, 0);
    }
    // With every field switched off, the panel has no rows, no lists and no labels at all.
    ExecSql(nullptr, g_pDB, "UPDATE fieldDisplay SET inUse=0");
    CDlgImportField empty(&columns);
    EXPECT_EQ(empty.RowCount(), 0);
    EXPECT_TRUE(empty.findChildren<QComboBox*>().isEmpty());
    EXPECT_TRUE(empty.findChildren<QLabel*>().isEmpty());
}

TEST_F(ColumnMapping, AColumnBelongsToOneFieldAtATime) {
    // A repeated and an unnamed column, as a careless header has them.
    const QStringList columns{"姓名", "手机", "备注", "手机", ""};
    CDlgImportField panel(&columns);
    QComboBox* name = Child<QComboBox>(panel, "1");
    QComboBox* mobile = Child<QComboBox>(panel, "3");

    // Five columns give three entries: the repeated one is offered once and the unnamed one not at
    // all.
    Focus(mobile);
    EXPECT_EQ(Items(mobile), (QStringList{"姓名", "手机", "备注"}));
    // Gaining focus must not pick the first entry, or merely tabbing through the lists would map
    // columns.
    EXPECT_EQ(mobile->currentIndex(), -1) << "opening a list chooses nothing";
    EXPECT_TRUE(panel.m_mapColumns.empty());

    Choose(mobile, "手机");
    // One pick, one map entry, keyed by the field id of the list.
    EXPECT_EQ(panel.m_mapColumns, (ColumnMap{{3, "手机"}}));
    Focus(name);
    // The name list no longer offers the column the mobile number holds.
    EXPECT_EQ(Items(name), (QStringList{"姓名", "备注"}));

    // Coming back keeps the choice, listed first.
    Focus(mobile);
    EXPECT_EQ(Items(mobile), (QStringList{"手机", "姓名", "备注"}));
    EXPECT_EQ(mobile->currentText(), "手机");
    EXPECT_EQ(panel.m_mapColumns, (ColumnMap{{3, "手机"}}));

    // Another choice frees the first column.
    Choose(mobile, "备注");
    // Moving the mobile number to the notes column returns its old column to the pool, so the name
    // can take it. The map then holds two different columns.
    Choose(name, "手机");
    EXPECT_EQ(panel.m_mapColumns, (ColumnMap{{1, "手机"}, {3, "备注"}}));
    // Field 20 sees only the one column that neither field holds.
    Focus(Child<QComboBox>(panel, "20"));
    EXPECT_EQ(Items(Child<QComboBox>(panel, "20")), QStringList{"姓名"});
}

// The lists used as a user uses them: the popup opened with a click or with
// Alt+Down, an entry clicked or picked with the keys, the focus moved with Tab.
TEST_F(ColumnMapping, AChoiceMadeInTheOpenListIsKept) {
    const QStringList columns{"姓名", "手机", "备注"};
    CDlgImport2 step(&columns, kImportCsv);
    step.show();
    step.activateWindow();
    // Real popups and keys need an active window; without one the keys would reach no focus
    // widget.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&step));
    // A reference into the panel, so it reflects every later choice without being read again.
    const ColumnMap& map = step.m_pFieldPanel->m_mapColumns;
    QComboBox* name = Child<QComboBox>(step, "1");
    QComboBox* mobile = Child<QComboBox>(step, "3");
    // Popups open and close asynchronously, so both helpers wait within a bound instead of
    // checking once.
    const auto popupShown = [](QComboBox* list) {
        return QTest::qWaitFor([list] { return list->view()->isVisible(); }, TimeBoundMs(5000));
    };
    const auto popupGone = [](QComboBox* list) {
        return QTest::qWaitFor([list] { return !list->view()->isVisible(); }, TimeBoundMs(5000));
    };
    const auto openByClick = [&](QComboBox* list) {
        QTest::mouseClick(list, Qt::LeftButton);
        ASSERT_TRUE(popupShown(list));
        // A release this soon after the press that opened the popup counts
        // as part of that press; a user's next click comes later.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
    };
    const auto clickEntry = [&](QComboBox* list, const QString& text) {
        QAbstractItemView* view = list->view();
        const int row = list->findText(text);
        ASSERT_GE(row, 0) << text.toStdString() << " not offered";
        // The entry is clicked at the centre of its row in the popup's own view, as a mouse would,
        // so the combo box's popup handling runs instead of setCurrentIndex.
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseMove(view->viewport(), at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_TRUE(popupGone(list));
    };
    // Keys go to whatever widget has focus, so the test follows the real focus chain instead of
    // naming the target.
    const auto key = [](int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, Qt::Key(k), mods);
    };

    // The mouse: the clicked entry stays the field's column.
    openByClick(mobile);
    EXPECT_EQ(Items(mobile), (QStringList{"姓名", "手机", "备注"}));
    clickEntry(mobile, "手机");
    EXPECT_EQ(mobile->currentText(), "手机");
    EXPECT_EQ(map, (ColumnMap{{3, "手机"}}));

    // The keys: Shift+Tab back to the name's list, Alt+Down opens it, the
    // highlighted entry taken with Return.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    // Two Shift+Tabs lead from the mobile list to the name list, so the tab chain must hold
    // exactly one stop between them.
    ASSERT_EQ(QApplication::focusWidget(), name);
    EXPECT_EQ(mobile->currentText(), "手机") << "leaving a list keeps its column";
    key(Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(popupShown(name));
    EXPECT_EQ(Items(name), (QStringList{"姓名", "备注"})) << "the mobile number's column is taken";
    // Two Down keys move the highlight from where the popup opened. The entry landed on is read
    // back rather than assumed.
    QTest::keyClick(name->view(), Qt::Key_Down);
    QTest::keyClick(name->view(), Qt::Key_Down);
    const QString highlighted = name->view()->currentIndex().data().toString();
    ASSERT_FALSE(highlighted.isEmpty());
    QTest::keyClick(name->view(), Qt::Key_Return);
    ASSERT_TRUE(popupGone(name));
    EXPECT_EQ(name->currentText(), highlighted);
    // The name takes the highlighted column while the mobile number keeps its own.
    EXPECT_EQ(map, (ColumnMap{{1, highlighted}, {3, "手机"}}));

    // Coming back to a list, by Tab or by a click on it, changes no column;
    // a popup closed with Esc neither.
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), mobile);
    EXPECT_EQ(mobile->currentText(), "手机");
    // Each list is reopened by a click and closed with Escape. Its own column must head the list,
    // and no mapping may change.
    for (QComboBox* list : {mobile, name}) {
        openByClick(list);
        EXPECT_EQ(list->itemText(0), list == mobile ? "手机" : highlighted) << "its own column comes first";
        QTest::keyClick(list->view(), Qt::Key_Escape);
        ASSERT_TRUE(popupGone(list));
    }
    EXPECT_EQ(mobile->currentText(), "手机");
    EXPECT_EQ(name->currentText(), highlighted);
    EXPECT_EQ(map, (ColumnMap{{1, highlighted}, {3, "手机"}}));

    // A second choice in the open list replaces the first and frees it.
    openByClick(mobile);
    // Picks whichever of the name and notes columns the name list did not take, so the chosen
    // entry is always one the mobile list offers.
    clickEntry(mobile, "姓名" == highlighted ? "备注" : "姓名");
    EXPECT_EQ(map.at(3), mobile->currentText());
    EXPECT_NE(mobile->currentText(), "手机");
    // The mobile number's former column is now offered to the name list again.
    openByClick(name);
    EXPECT_TRUE(Items(name).contains("手机"));
    QTest::keyClick(name->view(), Qt::Key_Escape);
    ASSERT_TRUE(popupGone(name));
}

// ---- choosing the source --------------------------------------------------------------

TEST_F(ImportWindowTest, AFileIsKnownByItsOwnNameBrowsedOrDropped) {
    // spreadsheet and csv are the flags the window must derive from the file's own name. A.XLSX
    // and list.Csv show the extension is compared regardless of case, and the dotted folders show
    // the folder does not count.
    const struct {
        const char* file;
        const char* ext;
        int spreadsheet;
        int csv;
    } cases[] = {
        {"old.data/a.b.xls", "XLS", 1, 0},  {"v1.2/A.XLSX", "XLSX", 1, 0},
        {"old.data/list.Csv", "CSV", 0, 1}, {"v1.2/page.htm", "HTM", 0, 0},
        {"a.b/numbers.txt", "TXT", 0, 0},
    };
    for (const bool dropped : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (dropped ? " dropped" : " browsed"));
            // No workbook inside, whatever the name says.
            const QString path = write(QString::fromLatin1(c.file), "no workbook here\r\n");
            m_boxes.clear();
            CDlgImportWND window;
            if (dropped) {
                // Dropping calls the handler directly; browsing queues the name for the file
                // dialog and clicks its button.
                window.OnDropFiles({path});
            } else {
                SetNextFileName(path);
                Click(window, "21004");
            }
            // A workbook opens on the worker.
            EXPECT_EQ(window.busy(), c.spreadsheet == 1);
            ASSERT_TRUE(Settled(window));
            EXPECT_EQ(window.m_strPath, path);
            EXPECT_EQ(Child<QLineEdit>(window, "31016")->text(), path);
            EXPECT_EQ(window.m_strExt, c.ext);
            EXPECT_EQ(window.m_bSpreadsheet, c.spreadsheet);
            EXPECT_EQ(window.m_bCsv, c.csv);
            EXPECT_EQ(Child<QComboBox>(window, "21041")->isHidden(), c.spreadsheet == 0);
            EXPECT_EQ(Child<QLabel>(window, "1091")->isHidden(), c.spreadsheet == 0);
            if (c.spreadsheet) {
                // A spreadsheet name over plain text fails on the worker, with one box and an
                // empty sheet list. Other kinds stay silent until Next.
                EXPECT_EQ(m_boxes.texts(), QStringList{"无法读取该表格文件,无法导入!"});
                EXPECT_EQ(Child<QComboBox>(window, "21041")->count(), 0);
            } else {
                EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join('|').toStdString();
            }
        }
    }
    EXPECT_TRUE(runLog().contains("ERROR,读取表格文件失败"));
}

TEST_F(ImportWindowTest, DropsTakeOneFileOfAKnownKind) {
    const QString chosen = write("in/first.csv", "姓名,手机\r\n");
    CDlgImportWND window;
    SetNextFileName(chosen);
    Click(window, "21004");
    ASSERT_EQ(window.m_strPath, chosen);

    // Two files, dropped on the window: the earlier choice stays.
    QMimeData two;
    // Two files in one drop; each is written so that both exist.
    two.setUrls({QUrl::fromLocalFile(write("in/a.csv", "x")), QUrl::fromLocalFile(write("in/b.csv", "y"))});
    window.show();
    // The drag entry is accepted even for two files, so the refusal comes only at the drop, as
    // string 208 in an error box.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(208)});
    EXPECT_EQ(boxTypes(), std::vector<unsigned>{mb::Ok | mb::IconError});
    EXPECT_EQ(window.m_strPath, chosen);
    EXPECT_EQ(Child<QLineEdit>(window, "31016")->text(), chosen);

    // A kind the import does not read clears the choice.
    for (const char* other : {"in/notes.doc", "in/folder.csv/readme"}) {
        // A folder whose name ends in .csv is not taken as a CSV file.
        SCOPED_TRACE(other);
        m_boxes.clear();
        window.OnDropFiles({write(QString::fromLatin1(other), "x")});
        EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(209)});
        EXPECT_EQ(boxTypes(), std::vector<unsigned>{mb::Ok | mb::IconError});
        EXPECT_TRUE(window.m_strPath.isEmpty());
        EXPECT_TRUE(window.m_strExt.isEmpty());
        EXPECT_TRUE(Child<QLineEdit>(window, "31016")->text().isEmpty());
    }
    // With the choice cleared, Next reports that nothing is chosen, and no step opens.
    m_boxes.clear();
    Click(window, "1003");
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(204)});
    EXPECT_TRUE(m_modals.isEmpty());
}

TEST_F(ImportWindowTest, NextNamesWhatIsMissing) {
    const QString workbook = write("book.xls", "no workbook here");
    // string is the resource number that Next must show for each missing piece.
    const struct {
        const char* name;
        std::function<void(CDlgImportWND&)> choose;
        int string;
    } cases[] = {
        {"nothing chosen", [](CDlgImportWND&) {}, 204},
        {"a spreadsheet without a sheet",
         [&](CDlgImportWND& w) {
             // The failure box from the unreadable workbook is cleared, so only Next's warning is
             // compared.
             w.OnDropFiles({workbook});
             EXPECT_TRUE(Settled(w));
             m_boxes.clear();
         },
         206},
        {"the database without a table", [](CDlgImportWND& w) { Click(w, "1089"); }, 205},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        m_modals.clear();
        CDlgImportWND window;
        // For the database case, the runner's default rejects the ODBC source dialog, so no table
        // is ever listed.
        c.choose(window);
        Click(window, "1003");
        EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(c.string)});
        EXPECT_EQ(boxTypes(), std::vector<unsigned>{mb::Ok | mb::IconWarning});
        // No step ran (the database case asked for its source only).
        EXPECT_FALSE(m_modals.contains("CDlgImport2"));
        EXPECT_FALSE(m_modals.contains("CDlgImport3"));
        // kStayedOpen is the result a dialog reports while it has not ended.
        EXPECT_EQ(window.result(), kStayedOpen);
    }
}

// A SQLite file with two tables, read through the SQLite ODBC driver.
QString WriteSourceDatabase(const QString& path) {
    // Uses sqlite3 directly, apart from the program's database layer. Failures are only recorded,
    // so the caller still gets the path.
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // One table is named by an SQL keyword and one column in Chinese; the listing checks that such
    // names come back intact.
    EXPECT_EQ(sqlite3_exec(db,
                           "CREATE TABLE people(\"名字\" TEXT, mobile TEXT);"
                           "CREATE TABLE \"order\"(id INTEGER);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    return path;
}

TEST_F(ImportWindowTest, ChoosingTheDatabaseAgainListsItsTablesOnce) {
    const QString source = WriteSourceDatabase(m_folder->file("source.db"));
    // The connection-string template with %1 replaced by the database path.
    QString typed = QString::fromLatin1(kStandInConnect).arg(source);
    // Answers the ODBC dialog in string mode with whatever typed holds when it opens, so later
    // rounds change the source just by assigning typed.
    m_onModal = [&](QDialog& dialog) {
        auto* odbc = qobject_cast<CDlgOdbcSource*>(&dialog);
        if (!odbc)
            return int(QDialog::Rejected);
        Child<QRadioButton>(*odbc, "stringMode")->setChecked(true);
        Child<QLineEdit>(*odbc, "connectString")->setText(typed);
        Click(*odbc, "ok");
        return odbc->result();
    };
    CDlgImportWND window;
    QComboBox* tables = Child<QComboBox>(window, "21040");
    // Choosing the database twice must replace the table list, not extend it: each round lists
    // exactly two. They are sorted because the driver's order is not checked.
    for (int round = 0; round < 2; ++round) {
        Click(window, "1089");
        QStringList listed = Items(tables);
        listed.sort();
        EXPECT_EQ(listed, (QStringList{"order", "people"})) << "round " << round;
        // Nothing is preselected, so the user must still choose a table.
        EXPECT_EQ(tables->currentIndex(), -1);
    }
    EXPECT_TRUE(Child<QLineEdit>(window, "31016")->isHidden());
    EXPECT_TRUE(Child<QPushButton>(window, "21004")->isHidden());
    EXPECT_FALSE(tables->isHidden());
    EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join('|').toStdString();

    // A source that cannot be reached leaves the list as it was.
    typed = QStringLiteral("DRIVER={No Such Driver};Database=") + source;
    Click(window, "1089");
    ASSERT_EQ(m_boxes.texts().size(), 1);
    // One plain box, beginning with the connection error prefix, while the two tables from before
    // stay listed.
    EXPECT_TRUE(m_boxes.texts()[0].startsWith(kConnectionError)) << m_boxes.texts()[0].toStdString();
    EXPECT_EQ(boxTypes(), std::vector<unsigned>{mb::Ok});
    EXPECT_EQ(tables->count(), 2);

    // A cancelled source dialog changes nothing and says nothing.
    m_boxes.clear();
    // An empty hook lets the runner reject the dialog.
    m_onModal = {};
    Click(window, "1089");
    EXPECT_EQ(tables->count(), 2);
    EXPECT_TRUE(m_boxes.texts().isEmpty());

    // Back to the file: the path box returns, the tables go.
    Click(window, "1088");
    // Choosing the file source again shows the path box and hides the table list.
    EXPECT_FALSE(Child<QLineEdit>(window, "31016")->isHidden());
    EXPECT_TRUE(tables->isHidden());
    // Connection strings may hold passwords: they never reach the log.
    EXPECT_FALSE(runLog().contains(source));
}

TEST_F(ImportWindowTest, TheOdbcSourceDialogBuildsTheConnectionString) {
    // Typed strings are trimmed. A blank one, or a mode whose choice is missing, keeps the dialog
    // open with one failure box and an empty string.
    const struct {
        const char* name;
        const char* mode;
        QString typed;
        bool accepted;
        QString connect;
    } cases[] = {
        {"typed", "stringMode", "  DSN=contacts;UID=a  ", true, "DSN=contacts;UID=a"},
        {"typed, empty", "stringMode", "   ", false, ""},
        {"a data source, none chosen", "dsnMode", "", false, ""},
        {"a driver without a file", "driverMode", "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        CDlgOdbcSource dialog;
        Child<QRadioButton>(dialog, c.mode)->setChecked(true);
        Child<QLineEdit>(dialog, "connectString")->setText(c.typed);
        Click(dialog, "ok");
        // Compared against kStayedOpen because a refused OK does not end the dialog.
        EXPECT_EQ(dialog.result(), c.accepted ? int(QDialog::Accepted) : kStayedOpen);
        EXPECT_EQ(dialog.ConnectString(), c.connect);
        EXPECT_EQ(m_boxes.texts(), c.accepted ? QStringList() : QStringList{"连接数据库失败!"});
    }
}

// A data source named in the user's odbc.ini and the SQLite driver with a
// file are offered; the window lists the tables of either.
TEST_F(ImportWindowTest, DataSourcesAndDriversAreOffered) {
    const QString source = WriteSourceDatabase(m_folder->file("source.db"));
    // ODBCINI points the driver manager at a private ini file; the saved value is put back at the
    // end of the test.
    const QByteArray savedIni = qgetenv("ODBCINI");
    // Defines one data source that uses the SQLite3 driver on the database written above.
    write("odbc.ini", "[Corvelane Test]\nDriver=SQLite3\nDatabase=" + source.toUtf8() + "\n");
    qputenv("ODBCINI", QFile::encodeName(m_folder->file("odbc.ini")));
    const struct {
        const char* name;
        std::function<void(CDlgOdbcSource&)> choose;
        bool listed;
    } cases[] = {
        {"the data source",
         [](CDlgOdbcSource& d) {
             Child<QRadioButton>(d, "dsnMode")->setChecked(true);
             auto* sources = Child<QComboBox>(d, "dataSource");
             // The entries carry their names as item data, so the choice is found by data rather
             // than by the text shown.
             sources->setCurrentIndex(sources->findData(QStringLiteral("Corvelane Test")));
         },
         true},
        {"the driver with the file",
         [&](CDlgOdbcSource& d) {
             Child<QRadioButton>(d, "driverMode")->setChecked(true);
             auto* drivers = Child<QComboBox>(d, "driver");
             drivers->setCurrentIndex(drivers->findData(QStringLiteral("SQLite3")));
             // The browse button takes the queued name as the database file.
             SetNextFileName(source);
             Click(d, "browse");
         },
         true},
        {"a file the string cannot hold",
         [&](CDlgOdbcSource& d) {
             Child<QRadioButton>(d, "driverMode")->setChecked(true);
             auto* drivers = Child<QComboBox>(d, "driver");
             drivers->setCurrentIndex(drivers->findData(QStringLiteral("SQLite3")));
             // A semicolon separates the fields of a connection string, so a file named with one
             // cannot go into it, and the dialog refuses.
             Child<QLineEdit>(d, "databaseFile")->setText(m_folder->file("a;b.db"));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        // Built per case, capturing the case by reference, so the hook always applies the current
        // choice.
        m_onModal = [&](QDialog& dialog) {
            auto* odbc = qobject_cast<CDlgOdbcSource*>(&dialog);
            if (!odbc)
                return int(QDialog::Rejected);
            c.choose(*odbc);
            Click(*odbc, "ok");
            // A refused choice leaves the dialog open; the user cancels.
            return odbc->result() == QDialog::Accepted ? odbc->result() : int(QDialog::Rejected);
        };
        CDlgImportWND window;
        Click(window, "1089");
        QStringList listed = Items(Child<QComboBox>(window, "21040"));
        listed.sort();
        EXPECT_EQ(listed, c.listed ? (QStringList{"order", "people"}) : QStringList());
        EXPECT_EQ(m_boxes.texts(), c.listed ? QStringList() : QStringList{"连接数据库失败!"});
    }
    qputenv("ODBCINI", savedIni);
}

// ---- the next step --------------------------------------------------------------------

TEST_F(ImportWindowTest, TheNextStepTakesTheWindowsPlaceUntilItEnds) {
    // A web page goes straight to the group step in number mode, with no mapping step.
    const QString page = write("page.html", "<p>13800000099</p>");
    const struct {
        int stepResult;
        bool windowEnds;
    } cases[] = {{1001, false}, {int(QDialog::Rejected), false}, {1002, true}, {1003, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stepResult);
        CDlgImportWND window;
        // The window's group id must reach the step as its default group.
        window.m_nGroupId = 4;
        window.OnDropFiles({page});
        window.show();
        bool hiddenMeanwhile = false;
        m_onModal = [&](QDialog& dialog) {
            // Visibility is sampled from inside the modal, while the step is running.
            hiddenMeanwhile = !window.isVisible();
            auto* step = qobject_cast<CDlgImport3*>(&dialog);
            EXPECT_NE(step, nullptr) << "text and web pages go to the group step";
            if (step) {
                EXPECT_EQ(step->m_nImportMode, kImportNumbers);
                EXPECT_EQ(step->m_strPath, page);
                EXPECT_EQ(step->m_nDefaultGroupId, 4);
            }
            return c.stepResult;
        };
        Click(window, "1003");
        EXPECT_TRUE(hiddenMeanwhile);
        // The window reappears only when the step did not end the wizard, and then keeps running.
        EXPECT_EQ(window.isVisible(), !c.windowEnds);
        EXPECT_EQ(window.result(), c.windowEnds ? c.stepResult : kStayedOpen);
        EXPECT_TRUE(m_boxes.texts().isEmpty());
    }
}

// Under real modal loops: hiding the window while its step runs must not end
// the window's own loop, and a step that ends the wizard ends it unseen.
TEST_F(ImportWindowTest, ModalLoopsSurviveTheHiddenStep) {
    // With no runner set, the dialogs run real modal loops for this test; TearDown restores the
    // recorder's predecessor.
    SetModalRunner({});
    const QString page = write("page.txt", "13800000099");
    // back clicks the step's 1004 button, after which the window must show again and is ended with
    // 77; done ends the step with 1003, which must end the window while hidden.
    const struct {
        const char* name;
        std::function<void(QDialog&)> endStep;
        int windowResult;
    } cases[] = {
        {"back", [](QDialog& step) { Click(step, "1004"); }, 77},
        {"done", [](QDialog& step) { step.done(1003); }, 1003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgImportWND window;
        window.OnDropFiles({page});
        bool shownAgain = false;
        bool stuck = false;
        // Everything runs from inside the window's own loop. At 50 ms a second timer is armed to
        // end the step 100 ms later, and then Next opens the step and blocks in its loop.
        QTimer::singleShot(50, &window, [&] {
            QTimer::singleShot(100, [&] {
                // The step is whichever modal dialog is current when the timer fires.
                if (QDialog* step = CurrentModalDialog())
                    c.endStep(*step);
            });
            Click(window, "1003");
            // Only reached once the step's loop has returned.
            QTimer::singleShot(100, &window, [&] {
                // If the window is shown again after the step, it is ended with 77, the result the
                // back case expects. In the done case the window has already ended unseen.
                shownAgain = window.isVisible();
                if (window.isVisible())
                    window.done(77);
            });
        });
        // A watchdog: if a loop never returns, it sets stuck and ends the window with -1.
        QTimer::singleShot(TimeBoundMs(5000), &window, [&] {
            stuck = true;
            // The call is qualified, so QWidget's own setVisible runs and the dialog's override is
            // bypassed, making sure the window is shown before done.
            window.QWidget::setVisible(true);
            window.done(-1);
        });
        const int result = RunModal(window);
        EXPECT_FALSE(stuck);
        EXPECT_EQ(result, c.windowResult);
        EXPECT_EQ(shownAgain, c.windowResult == 77);
    }
}

// ---- the mapping step -----------------------------------------------------------------

using ImportWindowMapping = ImportWindowTest;

TEST_F(ImportWindowMapping, TheMobileNumberMustHaveAColumnAndTheChoicesTravelOn) {
    // The empty third column tests that unnamed columns are left out of the group column list.
    const QStringList columns{"姓名", "手机", "", "分组"};
    CDlgImport2 step(&columns, kImportCsv);
    step.m_nGroupId = 4;
    step.m_strPath = QStringLiteral("/tmp/in.csv");
    step.m_bFormatDates = true;
    QComboBox* groupColumn = Child<QComboBox>(step, "21040");
    // The group column list offers every named column and starts with none chosen.
    EXPECT_EQ(Items(groupColumn), (QStringList{"姓名", "手机", "分组"}));
    EXPECT_EQ(groupColumn->currentIndex(), -1);
    EXPECT_EQ(Child<QLabel>(step, "1125")->text(), "联系人分组：");

    // With only the name mapped, Next warns with string 189 and opens no step: the mobile number
    // needs a column.
    Choose(Child<QComboBox>(step, "1"), "姓名");
    Click(step, "1003");
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(189)});
    EXPECT_EQ(boxTypes(), std::vector<unsigned>{mb::Ok | mb::IconWarning});
    EXPECT_TRUE(m_modals.isEmpty());

    Choose(Child<QComboBox>(step, "3"), "手机");
    groupColumn->setCurrentIndex(groupColumn->findText("分组"));
    // Changed between the two clicks: 1001 brings the user back to this step, 1003 ends it.
    int answer = 1001;
    m_onModal = [&](QDialog& dialog) {
        auto* groups = qobject_cast<CDlgImport3*>(&dialog);
        EXPECT_NE(groups, nullptr);
        if (groups) {
            // The step hands its map and columns on by pointer; the values are compared here.
            EXPECT_EQ(*groups->m_pFieldMap, (ColumnMap{{1, "姓名"}, {3, "手机"}}));
            EXPECT_EQ(groups->m_strGroupColumn, "分组");
            EXPECT_EQ(groups->m_nDefaultGroupId, 4);
            EXPECT_EQ(groups->m_strPath, "/tmp/in.csv");
            EXPECT_EQ(groups->m_nImportMode, kImportCsv);
            EXPECT_EQ(*groups->m_pColumns, columns);
            EXPECT_TRUE(groups->m_bFormatDates);
        }
        return answer;
    };
    // After 1001 the mapping step stays open; after 1003 it ends with the group step's result.
    Click(step, "1003");
    EXPECT_EQ(step.result(), kStayedOpen) << "back from the group step";
    answer = 1003;
    Click(step, "1003");
    EXPECT_EQ(step.result(), 1003);
    EXPECT_EQ(m_modals, (QStringList{"CDlgImport3", "CDlgImport3"}));
}

TEST_F(ImportWindowMapping, ADatabaseHasNoGroupColumn) {
    const QStringList columns{"名字", "mobile"};
    CDlgImport2 step(&columns, kImportDatabase);
    // A database import has no group column, so its three group controls are hidden.
    step.m_strConnect = QStringLiteral("DSN=x");
    step.m_strTable = QStringLiteral("people");
    for (const char* id : {"1125", "1092", "21040"})
        EXPECT_TRUE(Child<QWidget>(step, id)->isHidden()) << id;
    Choose(Child<QComboBox>(step, "3"), "mobile");
    m_onModal = [&](QDialog& dialog) {
        auto* groups = qobject_cast<CDlgImport3*>(&dialog);
        EXPECT_NE(groups, nullptr);
        if (groups) {
            EXPECT_TRUE(groups->m_strGroupColumn.isEmpty());
            EXPECT_EQ(groups->m_strConnect, "DSN=x");
            EXPECT_EQ(groups->m_strTable, "people");
            EXPECT_EQ(groups->m_nImportMode, kImportDatabase);
        }
        return 1002;
    };
    Click(step, "1003");
    EXPECT_EQ(step.result(), 1002);
}

// Enter never moves the wizard; Esc asks before it ends a step, a "quit" of
// the program does not ask.
TEST_F(ImportWindowMapping, KeysOfTheSteps) {
    const QStringList columns{"手机"};
    const struct {
        const char* name;
        int key;
        bool quit;
        int answer; // to "确定退出?"; 0 when no question may come
        int result;
    } cases[] = {
        {"Enter", Qt::Key_Return, false, 0, kStayedOpen},
        {"keypad Enter", Qt::Key_Enter, false, 0, kStayedOpen},
        {"Esc, no", Qt::Key_Escape, false, IDNO, kStayedOpen},
        {"Esc, yes", Qt::Key_Escape, false, IDYES, 1002},
        {"Esc on quit", Qt::Key_Escape, true, 0, 1002},
    };
    const struct {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> make;
    } steps[] = {
        {"mapping", [&] { return std::make_unique<CDlgImport2>(&columns, kImportCsv); }},
        {"groups", [] { return std::make_unique<CDlgImport3>(); }},
    };
    for (const auto& s : steps) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(s.name) + ": " + c.name);
            m_boxes.clear();
            // RequestQuit marks the program as quitting, which must make Esc end the step without
            // asking.
            if (c.quit)
                RequestQuit();
            else
                ClearQuitRequest();
            // A fresh dialog for each case, so no result carries over.
            std::unique_ptr<QDialog> dialog = s.make();
            if (c.answer)
                m_boxes.queueAnswer(c.answer);
            // The same key goes to both steps, so each must handle Enter and Esc alike.
            SendKey(dialog.get(), c.key);
            EXPECT_EQ(dialog->result(), c.result);
            // Exactly one box when an answer was queued and none otherwise. Neither Enter nor a
            // quit asks anything.
            ASSERT_EQ(m_boxes.shown().size(), c.answer ? 1u : 0u);
            if (c.answer) {
                EXPECT_EQ(m_boxes.shown()[0].text, "确定退出?");
                EXPECT_EQ(m_boxes.shown()[0].title, "退出确认");
                EXPECT_EQ(m_boxes.shown()[0].type, mb::YesNo | mb::IconQuestion);
            }
            EXPECT_TRUE(m_modals.isEmpty());
        }
    }
}

// ---- the group step -------------------------------------------------------------------

using ImportWindowGroups = ImportWindowTest;

TEST_F(ImportWindowGroups, TheDefaultGroupIsTickedAndAGroupColumnLocksTheTree) {
    for (const QString& groupColumn : {QString(), QStringLiteral("分组")}) {
        SCOPED_TRACE(groupColumn.toStdString());
        CDlgImport3 step;
        step.m_nDefaultGroupId = 2;
        step.m_strGroupColumn = groupColumn;
        auto* tree = Child<QTreeWidget>(step, "1000");
        // Group 2 is found by the id stored in its item.
        QTreeWidgetItem* b = FindTreeItemByData(tree, nullptr, 2);
        ASSERT_NE(b, nullptr);
        // The tick is set after construction, on a timer, so it is absent at first and then
        // awaited.
        EXPECT_EQ(b->checkState(0), Qt::Unchecked);
        EXPECT_TRUE(WaitUntil([&] { return b->checkState(0) == Qt::Checked; }));
        QList<qint64> ticked;
        GetCheckedTreeItems(tree, nullptr, ticked);
        EXPECT_EQ(ticked, QList<qint64>{2});
        // With a group column, each row's group comes from that column, so the tree is disabled.
        EXPECT_EQ(tree->isEnabled(), groupColumn.isEmpty());
        EXPECT_TRUE(Child<QProgressBar>(step, "1094")->isHidden());
    }
}

TEST_F(ImportWindowGroups, NoTickedGroupSays203) {
    CDlgImport3 step;
    step.m_nDefaultGroupId = 99; // no such group: nothing gets ticked
    // OnTimer is called by hand to run the deferred setup now.
    step.OnTimer();
    Click(step, "1003");
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(203)});
    EXPECT_EQ(boxTypes(), std::vector<unsigned>{mb::Ok | mb::IconWarning});
    // The warning leaves the step idle with Next visible, and the dialog still open.
    EXPECT_FALSE(step.importing());
    EXPECT_FALSE(Child<QPushButton>(step, "1003")->isHidden());
    EXPECT_EQ(step.result(), kStayedOpen);
}

TEST_F(ImportWindowGroups, AFailedImportGivesTheButtonsBack) {
    const ColumnMap map{{3, "手机"}};
    const QStringList columns{"手机"};
    CDlgImport3 step;
    step.m_nDefaultGroupId = 4;
    step.m_pFieldMap = &map;
    step.m_pColumns = &columns;
    step.m_strPath = m_folder->file("gone.csv"); // never written
    step.OnTimer();
    const int before = contactCount();
    Click(step, "1003");
    // While the import runs, Next and Back are hidden and the progress bar is shown.
    EXPECT_TRUE(Child<QPushButton>(step, "1003")->isHidden());
    EXPECT_TRUE(Child<QPushButton>(step, "1004")->isHidden());
    EXPECT_FALSE(Child<QProgressBar>(step, "1094")->isHidden());
    ASSERT_TRUE(WaitUntil([&] { return !step.importing(); }, std::chrono::milliseconds(TimeBoundMs(10000))));
    EXPECT_FALSE(Child<QPushButton>(step, "1003")->isHidden());
    EXPECT_FALSE(Child<QPushButton>(step, "1004")->isHidden());
    EXPECT_TRUE(Child<QProgressBar>(step, "1094")->isHidden());
    EXPECT_EQ(step.result(), kStayedOpen);
    // A file that cannot be opened ends in one warning, with no contact written.
    EXPECT_EQ(boxTypes(), std::vector<unsigned>{mb::Ok | mb::IconWarning});
    EXPECT_EQ(contactCount(), before);
}

// ---- with the spreadsheet reader, the CSV header and the engine -----------------------

// A workbook of text cells with the given sheets, each holding `rows`.
QString WriteWorkbook(const QString& path, const QStringList& sheets, const QList<QStringList>& rows) {
    // Every sheet gets the same rows. Each failure is only recorded, so the path is returned
    // anyway.
    XlsxWriter writer(path);
    for (const QString& sheet : sheets) {
        EXPECT_TRUE(writer.AddSheet(sheet));
        for (const QStringList& row : rows)
            EXPECT_TRUE(writer.AddRow(row));
    }
    EXPECT_TRUE(writer.Close()) << writer.ErrorText().toStdString();
    return path;
}

TEST_F(ImportWindowTest, SheetsOfAWorkbookAndTheirConversion) {
    const QList<QStringList> rows{{"姓名", "手机"}, {"王五", "13800000009"}};
    const QString two = WriteWorkbook(m_folder->file("two.xlsx"), {"名单", "其他"}, rows);
    // A workbook named like the old format: the content decides.
    const QString one = WriteWorkbook(m_folder->file("one.xlsx"), {"名单"}, rows);
    // Renamed after writing, so this file has the old extension but the newer workbook content.
    QFile::rename(one, m_folder->file("one.xls"));

    CDlgImportWND window;
    window.OnDropFiles({two});
    ASSERT_TRUE(Settled(window));
    QComboBox* sheets = Child<QComboBox>(window, "21041");
    EXPECT_EQ(Items(sheets), (QStringList{"名单", "其他"}));
    // With two sheets none is chosen, so Next asks for one with string 206. A single sheet, as in
    // the rename case below, is chosen at once.
    EXPECT_EQ(sheets->currentIndex(), -1);
    Click(window, "1003");
    EXPECT_EQ(m_boxes.texts(), QStringList{LoadStr(206)});

    m_boxes.clear();
    // Browsing to the single-sheet book replaces the two-sheet one and its sheet list.
    SetNextFileName(m_folder->file("one.xls"));
    Click(window, "21004");
    ASSERT_TRUE(Settled(window));
    EXPECT_EQ(Items(sheets), QStringList{"名单"});
    EXPECT_EQ(sheets->currentText(), "名单");

    // Next converts on a worker; back and next again convert again from the
    // workbook, giving the same columns.
    QStringList seen;
    // The mapping step must receive the converted temporary CSV, not the workbook, and the columns
    // the window holds are recorded each round.
    m_onModal = [&](QDialog& dialog) {
        auto* mapping = qobject_cast<CDlgImport2*>(&dialog);
        EXPECT_NE(mapping, nullptr);
        if (mapping) {
            EXPECT_EQ(mapping->m_strPath, ExcelTempCsvPath());
        }
        seen << window.Columns().join('|');
        return 1001;
    };
    // Each round waits for the hook, because the conversion runs on a worker before the step
    // opens.
    for (int round = 0; round < 2; ++round) {
        Click(window, "1003");
        ASSERT_TRUE(WaitUntil([&] { return seen.size() == round + 1; },
                              std::chrono::milliseconds(TimeBoundMs(10000))));
        // The window keeps the workbook's path after converting, so the second Next converts
        // afresh.
        EXPECT_EQ(window.m_strPath, m_folder->file("one.xls"));
    }
    EXPECT_EQ(seen, (QStringList{"姓名|手机", "姓名|手机"}));
    EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join('|').toStdString();
}

// A path typed into the box is taken as a browsed one (also over one
// browsed before): Next goes on to the step of its kind. A path naming no
// file, or a file of a kind the import does not read, is told in the user's
// language and no step runs.
TEST_F(ImportWindowTest, ATypedPathIsTakenAndChecked) {
    const QString page = write("typed/page.html", "<p>13800000099</p>");
    const QString doc = write("typed/notes.doc", "x");
    const QString book = WriteWorkbook(m_folder->file("typed/book.xlsx"), {"名单"},
                                       {{"姓名", "手机"}, {"王五", "13800000009"}});
    const QString missing = m_folder->file("typed/missing.csv");
    // The English case switches language before the window is built, so its message is checked in
    // English.
    const struct {
        const char* name;
        QString browsedFirst;
        QString typed;
        int language;
        QString message; // empty: none, and the step runs
        const char* step;
    } cases[] = {
        {"a web page", {}, page, kLangChinese, {}, "CDlgImport3"},
        {"a workbook over a browsed page", page, book, kLangChinese, {}, "CDlgImport2"},
        {"no such file", {}, missing, kLangChinese, "文件不存在：" + missing, nullptr},
        {"no such file, English", page, missing, kLangEnglish, "No such file: " + missing, nullptr},
        {"a kind the import does not read", {}, doc, kLangChinese, "联系人文件格式不正确!", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUiLanguage(c.language);
        m_boxes.clear();
        m_modals.clear();
        // Every step answers 1001, so the window stays open and can be inspected.
        m_onModal = [](QDialog&) { return 1001; };
        CDlgImportWND window;
        window.show();
        if (!c.browsedFirst.isEmpty()) {
            SetNextFileName(c.browsedFirst);
            Click(window, "21004");
            ASSERT_TRUE(Settled(window));
        }
        auto* box = Child<QLineEdit>(window, "31016");
        ASSERT_FALSE(box->isReadOnly());
        // selectAll and then typing replace any text a browse left in the box.
        box->selectAll();
        Type(box, c.typed);
        Click(window, "1003");
        if (c.step) {
            // A typed workbook is opened and converted on the worker, so the step is awaited.
            ASSERT_TRUE(WaitUntil([&] { return !m_modals.isEmpty(); },
                                  std::chrono::milliseconds(TimeBoundMs(10000))));
            EXPECT_EQ(m_modals, QStringList{QString::fromLatin1(c.step)});
            EXPECT_EQ(window.m_strPath, c.typed);
            EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join('|').toStdString();
        } else {
            // The checks wait for the worker to settle first, since a typed path may be handled
            // there.
            ASSERT_TRUE(Settled(window));
            EXPECT_EQ(m_boxes.texts(), QStringList{c.message});
            EXPECT_TRUE(m_modals.isEmpty());
            // The box keeps what was typed, for the user to mend.
            EXPECT_EQ(box->text(), c.typed);
        }
    }
}

// Damaged .xls files (found by fuzzing) end with the window's message, when
// the workbook is opened or when its sheet is converted; a LibreOffice .xls
// with formula cells reaches the mapping step with its unreadable cells.
TEST_F(ImportWindowTest, DamagedXlsFilesAreReportedAndFormulaCellsArrive) {
    // Filled only if a mapping step opens. unreadable takes the size of the list the step
    // receives.
    QStringList mapped;
    size_t unreadable = 0;
    m_onModal = [&](QDialog& dialog) {
        auto* mapping = qobject_cast<CDlgImport2*>(&dialog);
        EXPECT_NE(mapping, nullptr);
        if (mapping && mapping->m_pUnreadable)
            unreadable = mapping->m_pUnreadable->size();
        mapped << (mapping ? mapping->m_strPath : QString());
        return 1001;
    };
    // The damaged samples sit beside the test support folder, relative to it.
    const QString corpus = QStringLiteral(CORVELANE_TEST_SUPPORT_DIR "/../../fuzz/corpus/xls/");
    for (const char* name : {"xls-doublefree.xls", "xls-heapoverflow.xls", "xls-timeout.xls",
                             "xls-rows-ffffffff.xls", "xls-slow-lo.xls"}) {
        SCOPED_TRACE(name);
        m_boxes.clear();
        CDlgImportWND window;
        SetNextFileName(corpus + QLatin1String(name));
        Click(window, "21004");
        ASSERT_TRUE(Settled(window));
        // Some damaged files fail on open. The rest reach conversion through choosing the first
        // sheet and pressing Next, where the same box must come.
        if (m_boxes.texts().isEmpty()) {
            Child<QComboBox>(window, "21041")->setCurrentIndex(0);
            Click(window, "1003");
            ASSERT_TRUE(WaitUntil([&] { return !m_boxes.texts().isEmpty(); },
                                  std::chrono::milliseconds(TimeBoundMs(5000))));
        }
        EXPECT_EQ(m_boxes.texts(), QStringList{"无法读取该表格文件,无法导入!"});
        // No mapping step may open for any of them.
        EXPECT_TRUE(mapped.isEmpty());
    }

    m_boxes.clear();
    CDlgImportWND window;
    SetNextFileName(QStringLiteral(CORVELANE_TEST_SUPPORT_DIR "/sheets/contacts.xls"));
    Click(window, "21004");
    ASSERT_TRUE(Settled(window));
    Child<QComboBox>(window, "21041")->setCurrentIndex(0);
    Click(window, "1003");
    ASSERT_TRUE(WaitUntil([&] { return !mapped.isEmpty(); }, std::chrono::milliseconds(TimeBoundMs(10000))));
    // The eight header cells arrive as columns despite the formula cells in the rows.
    EXPECT_EQ(window.Columns().join('|'), "姓名|手机|编号|备注|生日|会员|比例|地址");
    // The step receives 2 entries in its list of cells that could not be read.
    EXPECT_EQ(unreadable, 2u);
    EXPECT_TRUE(m_boxes.texts().isEmpty()) << m_boxes.texts().join('|').toStdString();
}

// The sheet written out for the import is a full copy of the contacts: it
// goes when the import window does (here after going back from the mapping
// step), and its folder is the owner's alone, also when an older run left it
// open to others.
TEST_F(ImportWindowTest, TheSheetsCopyGoesWithTheImport) {
    const QString book =
        WriteWorkbook(m_folder->file("book.xlsx"), {"名单"}, {{"姓名", "手机"}, {"王五", "13800000009"}});
    const QString folder = m_folder->file("ExcelTemp");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder is first made open to others, as an older run could leave it. Computing the
    // copy's path must narrow it to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const QString copy = ExcelTempCsvPath();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    bool seenWhileMapping = false;
    // The copy must exist while the mapping step runs.
    m_onModal = [&](QDialog&) {
        seenWhileMapping = QFile::exists(copy);
        return 1001;
    };
    {
        // The window lives only in this block; destroying it at the brace must remove the copy, as
        // the check after the block shows.
        CDlgImportWND window;
        window.OnDropFiles({book});
        ASSERT_TRUE(Settled(window));
        Click(window, "1003");
        ASSERT_TRUE(
            WaitUntil([&] { return seenWhileMapping; }, std::chrono::milliseconds(TimeBoundMs(10000))));
    }
    EXPECT_FALSE(QFile::exists(copy));
}

TEST_F(ImportWindowTest, TheCsvHeaderDecidesWhetherTheMappingStepRuns) {
    // Each CSV header is read at Next. A missing file, a UTF-16 byte-order mark, or no header line
    // stops with a message. A file with LF line ends and a quoted comma gives two columns.
    const struct {
        const char* name;
        QByteArray bytes; // empty name: the file is not written
        QString message;
        QStringList columns;
    } cases[] = {
        {"missing", QByteArray(), "打开文件失败", {}},
        {"UTF-16",
         QByteArray("\xff\xfe", 2) + QByteArray("a\0,\0b\0", 6),
         "不支持UTF-16编码的文件,请另存为UTF-8或ANSI编码后再导入.",
         {}},
        {"empty", QByteArrayLiteral(""), "无法读取文件的列名.", {}},
        {"LF only, quoted comma",
         QByteArrayLiteral("姓名,\"手机,主\"\n王五,13800000009\n"),
         "",
         {"姓名", "手机,主"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        m_modals.clear();
        // Names are numbered per case; the missing case's path is never written.
        const QString path = m_folder->file(QStringLiteral("h%1.csv").arg(++n));
        // isNull, not isEmpty, separates the missing case from the empty file, which is written
        // with zero bytes.
        if (!c.bytes.isNull())
            write(QStringLiteral("h%1.csv").arg(n), c.bytes);
        CDlgImportWND window;
        SetNextFileName(path);
        Click(window, "21004");
        QStringList handed;
        // Set after browsing, since the columns are read from the window while the mapping step is
        // open.
        m_onModal = [&](QDialog&) {
            handed = window.Columns();
            return 1001;
        };
        Click(window, "1003");
        if (c.message.isEmpty()) {
            EXPECT_EQ(m_modals, QStringList{"CDlgImport2"});
            EXPECT_EQ(handed, c.columns);
            EXPECT_TRUE(m_boxes.texts().isEmpty());
        } else {
            EXPECT_EQ(m_boxes.texts(), QStringList{c.message});
            EXPECT_TRUE(m_modals.isEmpty());
        }
    }
}

// Drives the mapping and group steps: name and mobile mapped, group 4
// ticked, then waits for the import.
int DriveSteps(QDialog& dialog) {
    // Each branch clicks Next and returns the dialog's own result, so the runner passes on
    // whatever the dialog ended with.
    if (auto* mapping = qobject_cast<CDlgImport2*>(&dialog)) {
        Choose(Child<QComboBox>(*mapping, "1"), "姓名");
        Choose(Child<QComboBox>(*mapping, "3"), "手机");
        Click(*mapping, "1003");
        return mapping->result();
    }
    if (auto* groups = qobject_cast<CDlgImport3*>(&dialog)) {
        // Runs the deferred setup now, so the default group is ticked before Next.
        groups->OnTimer();
        Click(*groups, "1003");
        // The import runs on a worker; the step's result is awaited within the bound derived from
        // 30000.
        EXPECT_TRUE(WaitUntil([&] { return groups->result() != kStayedOpen; },
                              std::chrono::milliseconds(TimeBoundMs(30000))));
        return groups->result();
    }
    return int(QDialog::Rejected);
}

TEST_F(ImportWindowTest, ContactsArriveThroughTheWholeWizard) {
    const QString csv = write("in.csv", "姓名,手机\r\n王五,13800000009\r\n赵六,13800000010\r\n");
    CDlgImportWND window;
    window.m_nGroupId = 4;
    window.OnDropFiles({csv});
    // The same driver answers both nested steps, told apart by their class.
    m_onModal = DriveSteps;
    Click(window, "1003");
    // 1003 from the group step ends the whole window with that result.
    EXPECT_EQ(window.result(), 1003);
    EXPECT_EQ(m_modals, (QStringList{"CDlgImport2", "CDlgImport3"}));
    // Both rows land in group 4, the window's group passed down as the default.
    EXPECT_EQ(QueryRows(g_pDB, "SELECT name,mobileNum,groupID FROM ContactList WHERE mobileNum IN "
                               "('13800000009','13800000010') ORDER BY mobileNum"),
              (std::vector<std::string>{"王五|13800000009|4", "赵六|13800000010|4"}));
    // One information box, the import's closing report.
    ASSERT_EQ(m_boxes.shown().size(), 1u);
    EXPECT_EQ(m_boxes.shown()[0].type, mb::Ok | mb::IconInformation);
}

// Esc (answered Yes) or a "quit" during an import: it rolls back, nothing
// stays, and the step ends with 1002.
TEST_F(ImportWindowGroups, StoppingAnImportLeavesNothing) {
    QByteArray lines = "姓名,手机,分组\r\n";
    // 300000 rows keep the import busy long enough to stop it midway, and the third column spreads
    // the rows over three new group names.
    for (int i = 0; i < 300000; ++i)
        lines += "某人" + QByteArray::number(i) + ",139" + QByteArray::number(10000000 + i) + ",新组" +
                 QByteArray::number(i % 3) + "\r\n";
    const QString csv = write("big.csv", lines);
    const QStringList columns{"姓名", "手机", "分组"};
    // Only name and mobile are mapped; the group comes through m_strGroupColumn.
    const ColumnMap map{{1, "姓名"}, {3, "手机"}};
    for (const bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "Esc");
        m_boxes.clear();
        const int contacts = contactCount();
        // Counted so the check after stopping can prove that groups created during the import were
        // rolled back as well.
        const int groups = int(QueryScalar(g_pDB, "SELECT COUNT(*) FROM ContactGroup"));
        CDlgImport3 step;
        step.m_nDefaultGroupId = 4;
        step.m_pFieldMap = &map;
        step.m_pColumns = &columns;
        step.m_strPath = csv;
        step.m_strGroupColumn = QStringLiteral("分组");
        step.OnTimer();
        Click(step, "1003");
        // Checked right after the click: the import must be on its worker, not finished yet.
        ASSERT_TRUE(step.importing());
        if (quit) {
            RequestQuit();
        } else {
            m_boxes.queueAnswer(IDYES);
        }
        // Esc either asks, and gets the queued Yes, or under a quit stops without asking.
        SendKey(&step, Qt::Key_Escape);
        ASSERT_TRUE(WaitUntil([&] { return step.result() != kStayedOpen; },
                              std::chrono::milliseconds(TimeBoundMs(60000))));
        EXPECT_EQ(step.result(), 1002);
        EXPECT_FALSE(step.importing());
        EXPECT_EQ(m_boxes.texts(), quit ? QStringList() : QStringList{"确定退出?"});
        EXPECT_EQ(contactCount(), contacts);
        // Groups created during the import are rolled back as well.
        EXPECT_EQ(QueryScalar(g_pDB, "SELECT COUNT(*) FROM ContactGroup"), groups);
        // Cleared per round, so the Esc round after it asks again.
        ClearQuitRequest();
    }
}

// The pictures of the wizard for the documentation: the source window with a
// workbook's sheets, the mapping step, and the group step while it imports.
using ImportWindowScreenshots = ImportWindowTest;

TEST_F(ImportWindowScreenshots, SourceMappingAndGroupSteps) {
    // Runs only when the environment names a folder for the pictures; otherwise the test is
    // skipped.
    const QString dir = qEnvironmentVariable("CORVELANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "CORVELANE_SCREENSHOT_DIR not set";
    const QList<QStringList> rows{{"姓名", "手机", "生日", "分组"},
                                  {"王五", "13800000009", "1980-05-01", "客户"}};
    const QString book = WriteWorkbook(m_folder->file("客户名单.xlsx"), {"客户", "供应商", "员工"}, rows);
    const QStringList columns = rows.front();
    // Each block runs once per language and saves under the name path returns.
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        {
            CDlgImportWND window;
            window.show();
            window.OnDropFiles({book});
            ASSERT_TRUE(Settled(window));
            // The first sheet is chosen so the picture shows a selection, and processEvents lets
            // the window repaint before grabbing.
            Child<QComboBox>(window, "21041")->setCurrentIndex(0);
            QCoreApplication::processEvents();
            ASSERT_TRUE(window.grab().save(path("import-window.png")));
        }

        {
            CDlgImport2 step(&columns, kImportCsv);
            step.show();
            Choose(Child<QComboBox>(step, "1"), "姓名");
            Choose(Child<QComboBox>(step, "3"), "手机");
            Choose(Child<QComboBox>(step, "4"), "生日");
            QCoreApplication::processEvents();
            ASSERT_TRUE(step.grab().save(path("import-mapping.png")));
        }
    });

    // Enough rows that the progress bar is caught mid-import.
    QByteArray lines = "姓名,手机,生日,分组\r\n";
    for (int i = 0; i < 300000; ++i)
        lines += "某人" + QByteArray::number(i) + ",139" + QByteArray::number(10000000 + i) +
                 ",1980-05-01,客户\r\n";
    const QString csv = write("big.csv", lines);
    ShootInBothLanguages(dir, [&](const ShotPath& path) {
        const ColumnMap map{{1, "姓名"}, {3, "手机"}};
        CDlgImport3 step;
        step.m_nDefaultGroupId = 4;
        step.m_pFieldMap = &map;
        step.m_pColumns = &columns;
        step.m_strPath = csv;
        step.show();
        step.OnTimer();
        Click(step, "1003");
        ASSERT_TRUE(step.importing());
        auto* progress = Child<QProgressBar>(step, "1094");
        // Waits until the bar has moved or the import has ended. The result is not checked, since
        // a picture taken either way is kept.
        WaitUntil([&] { return progress->value() > progress->minimum() || !step.importing(); },
                  std::chrono::milliseconds(TimeBoundMs(10000)));
        ASSERT_TRUE(step.grab().save(path("import-groups.png")));
        // Quit and then Esc stop the import without a question and roll it back before the next
        // language.
        RequestQuit();
        SendKey(&step, Qt::Key_Escape);
        EXPECT_TRUE(WaitUntil([&] { return step.result() != kStayedOpen; },
                              std::chrono::milliseconds(TimeBoundMs(60000))));
        ClearQuitRequest();
    });
}

} // namespace
