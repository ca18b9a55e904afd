#include "gui/widgets/modal_runner.h"

#include "gui/shell/app_control.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
TEST(MainWindowSeams, FileFilterAndChooserHook) {
    EXPECT_EQ(QtFileFilter(QStringLiteral("备份文件(*.bak)|*.bak||")),
              QStringLiteral("备份文件(*.bak) (*.bak)"));
    EXPECT_EQ(QtFileFilter(QStringLiteral("声音文件(*.mp3;*.wav;)|*.mp3;*.wav;|")),
              QStringLiteral("声音文件(*.mp3;*.wav;) (*.mp3 *.wav)"));

    SetNextFileName(QStringLiteral("/tmp/x"));
    SetNextFileName(QString());
    EXPECT_EQ(ChooseSaveFile(nullptr, QStringLiteral("a|*.bak||"), QStringLiteral("2026-12-10_csqx"),
                             QStringLiteral("bak")),
              QStringLiteral("/tmp/x.bak"));
    EXPECT_EQ(LastProposedFileName(), QStringLiteral("2026-12-10_csqx"));
    EXPECT_TRUE(ChooseOpenFile(nullptr, QStringLiteral("a|*.bak||")).isEmpty()); // the queued cancel
    SetNextFileName(std::nullopt);
}

// The file dialogs themselves, run through the modal runner: the folder each
// opens in and the name it proposes, then the user's answer.
TEST(FileDialogs, TheFirstOfAKindOpensAtHomeLaterOnesWhereTheLastFileWasChosen) {
    ForgetFileDialogFolders();
    const ProgramFolder files;
    files.writeFile(QStringLiteral("backups/old.bak"), "x");
    files.writeFile(QStringLiteral("pictures/a.jpg"), "x");
    const QString backups = files.file(QStringLiteral("backups"));
    const QString pictures = files.file(QStringLiteral("pictures"));

    struct Seen {
        QString folder;
        QString name; // in the name box
        QFileDialog::AcceptMode mode;
    };
    std::vector<Seen> seen;
    QString answer; // empty: the user cancels
    const ModalRunner previous = SetModalRunner([&](QDialog& d) {
        auto* dialog = qobject_cast<QFileDialog*>(&d);
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return int(QDialog::Rejected);
        const QStringList proposed = dialog->selectedFiles();
        seen.push_back({dialog->directory().absolutePath(),
                        proposed.isEmpty() ? QString() : QFileInfo(proposed.front()).fileName(),
                        dialog->acceptMode()});
        if (answer.isEmpty())
            return int(QDialog::Rejected);
        dialog->selectFile(answer);
        return int(QDialog::Accepted);
    });
    const QString home = QDir::homePath();
    const QString bak = QStringLiteral("备份文件(*.bak)|*.bak||");
    const QString jpg = QStringLiteral("文件(*.jpg,*.gif)|*.jpg;*.gif;|");

    // A cancelled save opens at home with the proposed name and leaves no folder behind.
    EXPECT_TRUE(
        ChooseSaveFile(nullptr, bak, QStringLiteral("2026-12-10_csqx"), QStringLiteral("bak")).isEmpty());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].folder, home);
    EXPECT_TRUE(seen[0].name.startsWith(QStringLiteral("2026-12-10_csqx"))) << seen[0].name.toStdString();
    EXPECT_EQ(seen[0].mode, QFileDialog::AcceptSave);

    answer = backups + QStringLiteral("/old.bak");
    EXPECT_EQ(ChooseOpenFile(nullptr, bak), answer);
    // The same kind named in English, saved: where the backup was chosen.
    answer.clear();
    ChooseSaveFile(nullptr, QStringLiteral("Backup file(*.bak)|*.bak||"), QStringLiteral("p"),
                   QStringLiteral("bak"));
    // Another kind still starts at home; several files chosen keep the first one's folder.
    answer = pictures + QStringLiteral("/a.jpg");
    EXPECT_EQ(ChooseOpenFiles(nullptr, jpg), QStringList{answer});
    answer.clear();
    ChooseOpenFile(nullptr, jpg);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[1].folder, home) << "a cancel leaves nothing to remember";
    EXPECT_EQ(seen[1].mode, QFileDialog::AcceptOpen);
    EXPECT_EQ(seen[2].folder, backups);
    EXPECT_TRUE(seen[2].name.startsWith(QStringLiteral("p"))) << seen[2].name.toStdString();
    EXPECT_EQ(seen[3].folder, home);
    EXPECT_EQ(seen[4].folder, pictures);

    // The answers of the test hook count as choices too; a folder that is
    // gone sends the next dialog home again.
    SetNextFileName(files.file(QStringLiteral("gone/x.bak")));
    ChooseSaveFile(nullptr, bak, QStringLiteral("q"), QStringLiteral("bak"));
    EXPECT_EQ(FileDialogStart(bak, QStringLiteral("q.bak")), QDir::homePath() + QStringLiteral("/q.bak"));
    EXPECT_EQ(FileDialogStart(jpg), pictures);
    EXPECT_EQ(FileDialogStart(jpg, QStringLiteral("/elsewhere/a.jpg")), QStringLiteral("/elsewhere/a.jpg"));

    SetModalRunner(previous);
    SetNextFileName(std::nullopt);
    ForgetFileDialogFolders();
}

TEST(MainWindowSeams, ModalRunnerIsReplaceable) {
    QDialog* seen = nullptr;
    ModalRunner previous = SetModalRunner([&](QDialog& d) {
        seen = CurrentModalDialog();
        return d.objectName() == QLatin1String("x") ? 1003 : 2;
    });
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("x"));
    EXPECT_EQ(RunModal(dialog), 1003);
    EXPECT_EQ(seen, &dialog);
    EXPECT_EQ(CurrentModalDialog(), nullptr);
    SetModalRunner(previous);
}

// A quit ends nested dialogs from the inside out, and the one outside only
// once the inner one's loop has returned to the code that ran it: ended any
// earlier, an owner would go while that code still holds what it owns.
TEST(MainWindowSeams, QuitEndsTheOuterDialogOnlyAfterTheInnerLoopReturned) {
    constexpr int kStuck = -5;
    QDialog outer;
    int innerResult = kStuck;
    bool outerOpenAfterInner = false;
    QTimer::singleShot(0, &outer, [&] {
        QDialog inner(&outer);
        QTimer::singleShot(0, &inner, [] { RequestQuit(); });
        innerResult = RunModal(inner);
        outerOpenAfterInner = outer.isVisible();
    });
    QTimer::singleShot(TimeBoundMs(10000), &outer, [&] { outer.done(kStuck); });
    const int outerResult = RunModal(outer);
    ClearQuitRequest();
    EXPECT_EQ(innerResult, QDialog::Rejected);
    EXPECT_TRUE(outerOpenAfterInner);
    EXPECT_EQ(outerResult, QDialog::Rejected);
}
} // namespace
