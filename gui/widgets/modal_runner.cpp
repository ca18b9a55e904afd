/*
 * Keeps the process-wide state of modal dialogs and file choosers in function-local statics: the
 * runner, a stack of running dialogs, a queue of test answers, the last proposed name and the
 * folder used per file kind. RunModal pushes each dialog on the stack for the length of its run,
 * so nested runs stack in order and CurrentModalDialog finds the innermost. Each chooser first
 * takes a queued name and only otherwise shows a QFileDialog through RunModal; either way the
 * folder of the chosen file is stored under the kind FileKind derives from the filter, which
 * FileDialogStart reads next time.
 */
#include "gui/widgets/modal_runner.h"

#include "platform/modal_loops.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

namespace {
// Empty by default; RunModal then falls back to exec().
ModalRunner& Runner() {
    static ModalRunner runner;
    return runner;
}
// QPointer entries read as null once their dialog is destroyed, which CurrentModalDialog skips.
std::vector<QPointer<QDialog>>& Running() {
    static std::vector<QPointer<QDialog>> running;
    return running;
}
std::deque<QString>& NextNames() {
    static std::deque<QString> names;
    return names;
}
QString& LastProposed() {
    static QString proposed;
    return proposed;
}

// False on an empty queue, telling the chooser to show a real dialog.
bool TakeNextName(QString& name) {
    auto& names = NextNames();
    if (names.empty())
        return false;
    name = names.front();
    names.pop_front();
    return true;
}

// The patterns of a pipe filter ("*.bak", "*.jpg;*.gif"): the kind of file a
// chooser asks for, the same whichever language names it.
QString FileKind(const QString& pipeFilter) {
    // Only the odd pieces hold patterns; names are ignored and patterns lowercased and sorted, so
    // "Images|*.JPG;*.gif|" and "Pictures|*.gif;*.jpg|" both give "*.gif;*.jpg".
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList patterns;
    for (int i = 1; i < parts.size(); i += 2)
        for (const QString& p : parts[i].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!p.trimmed().isEmpty())
                patterns << p.trimmed().toLower();
    patterns.sort();
    patterns.removeDuplicates();
    return patterns.join(QLatin1Char(';'));
}

// Kind of file -> folder of the file last chosen for it, for this session.
std::map<QString, QString>& UsedFolders() {
    static std::map<QString, QString> folders;
    return folders;
}

void RememberFolder(const QString& filter, const QString& chosen) {
    // An empty choice is a cancel and leaves the stored folder as it was.
    if (!chosen.isEmpty())
        UsedFolders()[FileKind(filter)] = QFileInfo(chosen).absolutePath();
}

// An open dialog run like every other modal dialog. Its own widgets, not a
// static helper, so the folder it opens in is the one given.
QStringList RunOpenDialog(QWidget* parent, const QString& filter, const QString& caption,
                          QFileDialog::FileMode mode) {
    QFileDialog dialog(parent, caption, FileDialogStart(filter), QtFileFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mode);
    if (RunModal(dialog) != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    if (!chosen.isEmpty())
        RememberFolder(filter, chosen.front());
    return chosen;
}
} // namespace

int RunModal(QDialog& dialog) {
    // The pop after the run assumes runs nest, inner ones ending before outer ones.
    Running().emplace_back(&dialog);
    int result;
    {
        ModalLoopScope loop(&dialog);
        // A test runner returns a result without entering an event loop.
        result = Runner() ? Runner()(dialog) : dialog.exec();
    }
    Running().pop_back();
    return result;
}

int RunWizardStep(QDialog& caller, QDialog& step, std::initializer_list<int> endResults) {
    const bool wasVisible = caller.isVisible();
    // QDialog's own hide would end its modal loop: the base class's does not.
    if (wasVisible)
        caller.QWidget::setVisible(false);
    const int result = RunModal(step);
    const bool end = std::find(endResults.begin(), endResults.end(), result) != endResults.end();
    if (end) {
        if (wasVisible) {
            // done() ends a modal loop only by hiding a shown dialog; this
            // show puts nothing on the screen.
            caller.setAttribute(Qt::WA_DontShowOnScreen, true);
            caller.show();
        }
        caller.done(result);
        // Cleared after done() so a later show of the caller is seen again.
        caller.setAttribute(Qt::WA_DontShowOnScreen, false);
    } else if (wasVisible) {
        // Not an ending result: the caller reappears and its own loop goes on.
        caller.show();
    }
    return result;
}

ModalRunner SetModalRunner(ModalRunner runner) {
    // An empty runner tests false in RunModal, which restores exec().
    ModalRunner previous = std::move(Runner());
    Runner() = std::move(runner);
    return previous;
}

QDialog* CurrentModalDialog() {
    auto& running = Running();
    // Searched from the back, the innermost run, skipping dialogs already destroyed.
    for (auto it = running.rbegin(); it != running.rend(); ++it)
        if (*it)
            return it->data();
    return nullptr;
}

QString QtFileFilter(const QString& pipeFilter) {
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Pieces go in name/patterns pairs; a pair with an empty name or no patterns is skipped, as is
    // a lone trailing piece, so "A|*.a||" gives just "A (*.a)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (name.isEmpty() || patterns.isEmpty())
            continue;
        for (QString& p : patterns)
            p = p.trimmed();
        filters << name + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters.join(QLatin1String(";;"));
}

QString FileDialogStart(const QString& filter, const QString& proposedName) {
    const auto used = UsedFolders().find(FileKind(filter));
    // A folder removed since it was used is no place to open in.
    const QString folder =
        used != UsedFolders().end() && QFileInfo(used->second).isDir() ? used->second : QDir::homePath();
    return proposedName.isEmpty() ? folder : QDir(folder).filePath(proposedName);
}

void ForgetFileDialogFolders() {
    UsedFolders().clear();
}

QString ChooseOpenFile(QWidget* parent, const QString& filter, const QString& caption) {
    // An open proposes no name, so LastProposedFileName reports an empty one.
    LastProposed().clear();
    QString name;
    if (TakeNextName(name)) {
        // An empty queued name is returned as a cancel; RememberFolder ignores it.
        RememberFolder(filter, name);
        return name;
    }
    // value(0) gives an empty text when the dialog was cancelled.
    return RunOpenDialog(parent, filter, caption, QFileDialog::ExistingFile).value(0);
}

QStringList ChooseOpenFiles(QWidget* parent, const QString& filter, const QString& caption) {
    LastProposed().clear();
    QString names;
    if (TakeNextName(names)) {
        // Empty lines are skipped, so an empty queued name yields no files, a cancel.
        const QStringList chosen = names.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (!chosen.isEmpty())
            RememberFolder(filter, chosen.front());
        return chosen;
    }
    return RunOpenDialog(parent, filter, caption, QFileDialog::ExistingFiles);
}

QString ChooseSaveFile(QWidget* parent, const QString& filter, const QString& proposedName,
                       const QString& defaultSuffix, const QString& caption) {
    LastProposed() = proposedName;
    QString name;
    if (!TakeNextName(name)) {
        // A proposed name without a folder is proposed in the folder of this kind.
        QFileDialog dialog(parent, caption, FileDialogStart(filter, proposedName), QtFileFilter(filter));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setDefaultSuffix(defaultSuffix);
        if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        RememberFolder(filter, dialog.selectedFiles().front());
        return dialog.selectedFiles().front();
    }
    // Only a queued, non-empty name gets the suffix here, since the dialog adds it itself through
    // setDefaultSuffix: "report" with "bak" becomes "report.bak", while "report.txt" stays as it
    // is.
    if (!name.isEmpty() && !defaultSuffix.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + defaultSuffix;
    RememberFolder(filter, name);
    return name;
}

void SetNextFileName(std::optional<QString> name) {
    if (!name) {
        NextNames().clear();
        return;
    }
    // An empty name is queued too and answers as a cancel.
    NextNames().push_back(*name);
}

QString LastProposedFileName() {
    return LastProposed();
}
