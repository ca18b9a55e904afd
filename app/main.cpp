// Corvelane: start-up and shut-down of the main program.
#include "core/account.h"
#include "core/app_globals.h"
#include "core/companions.h"
#include "core/convert.h"
#include "core/database.h"
#include "core/deployment.h"
#include "core/log.h"
#include "core/program_files.h"
#include "core/startup.h"
#include "core/string_table.h"
#include "gui/main/main_window.h"
#include "gui/main/skin.h"
#include "gui/main/start_window.h"
#include "gui/shell/app_control.h"
#include "gui/widgets/gui_services.h"
#include "platform/display_check.h"
#include "platform/instance_channel.h"
#include "platform/modal_loops.h"
#include "platform/msgbox.h"
#include "platform/worker_thread.h"
#include "service/service_state.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Exit codes of `Corvelane --command`, also named in the usage text.
constexpr int kCommandDelivered = 0;
constexpr int kCommandNobodyRuns = 1;
constexpr int kCommandNoAnswer = 2;
// A command line the program does not understand.
constexpr int kExitUsage = 64;
// The single-instance inbox could not be set up.
constexpr int kExitNoInbox = 3;
// The database cannot be used.
constexpr int kExitDatabase = 4;

constexpr char kUsage[] =
    "Usage: Corvelane [--command <text>] [--help]\n"
    "  (no options)      start the program; when it already runs, bring it forward\n"
    "  --command <text>  hand <text> to the running program (\"show\", \"quit\" or an add-in command)\n"
    "                    exit 0: delivered and acknowledged; 1: no program running;\n"
    "                    2: a program runs but did not answer\n"
    "  --help            print this text\n";

enum class Action { Start, Help, Command, Usage };

// Only these options are ours; anything else (Qt's own options) goes to QApplication.
Action ParseArguments(int argc, char** argv, const char*& commandText) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Action::Help;
        if (std::strcmp(argv[i], "--command") == 0) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return Action::Usage;
            commandText = argv[i + 1];
            return Action::Command;
        }
    }
    return Action::Start;
}

// `Corvelane --command "<text>"`: hands one command to the running program.
// It is not a start: no window, no start lines.
int SendCommand(int argc, char** argv, const char* text) {
    // A free lock means no program runs: say so at once instead of waiting
    // for a socket that nobody will open.
    if (!InstanceRunning()) {
        std::fprintf(stderr, "Corvelane is not running; the command was not delivered.\n");
        return kCommandNobodyRuns;
    }
    QCoreApplication app(argc, argv);
    const std::string bytes = UnicodeToAnsi(QString::fromLocal8Bit(text));
    if (SendInstanceMessage(QByteArray::fromStdString(bytes)))
        return kCommandDelivered;
    std::fprintf(stderr,
                 "Corvelane runs, but the running program did not answer; the command may not have been "
                 "delivered.\n");
    return kCommandNoAnswer;
}

// On a platform without a screen nobody could answer a box: its text goes to
// standard error and the cautious answer is taken, so the program never
// waits for a click that cannot come.
bool NobodySeesWindows() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// The inbox is set up by every start; when that fails for any reason but a
// running program, this start cannot be told apart from the next one and
// must not go on.
int InboxFailed(const InstanceServer& inbox) {
    LogWrite(g_logRun, "ERROR,single instance," + UnicodeToUtf8(inbox.errorString()));
    ApplyLanguageSetting();
    ShowMessageBox(
        QCoreApplication::translate("CCorvelaneApp", "程序无法启动：单实例锁或本地通道无法建立。\n%1")
            .arg(inbox.errorString()),
        mb::IconError);
    LogClose(g_logRun);
    LogClose(g_logSend);
    return kExitNoInbox;
}

// A database that cannot be used is never used silently, and never changed:
// the user is told which file and why, and the program ends. The run marker
// stays, so the next start checks the file again.
int DatabaseFailed(int code) {
    ShowMessageBox(DatabaseFailureText(code), mb::IconError);
    LogClose(g_logRun);
    LogClose(g_logSend);
    return kExitDatabase;
}

void WriteStartLines() {
    char line[64];
    std::snprintf(line, sizeof line, "start...Version=%f", kProgramVersion);
    LogWrite(g_logRun, line);
    std::snprintf(line, sizeof line, "send run...Version=%f", kProgramVersion);
    LogWrite(g_logSend, line);
}

// The language switch starts the program again in this same process, so
// whatever waits for it (a shell, the run command with its trial service, a
// session manager) goes on waiting for the restarted program and does not
// take it for ended. Nothing of this run may reach the next one: every
// descriptor left open is closed by the exec (the single-instance lock among
// them, or the new start would take itself for a second instance). Only when
// the exec fails is a detached start tried, as before.
void RestartInPlace(const QByteArray& program) {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (const QString& name :
             QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System)) {
            const int fd = name.toInt();
            if (fd > 2)
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    // A blocked signal would stay blocked in the new image.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    char* const arguments[] = {const_cast<char*>(program.constData()), nullptr};
    ::execv(program.constData(), arguments);
    std::fprintf(stderr, "Corvelane could not restart itself in place (%s); starting a new process.\n",
                 std::strerror(errno));
    QProcess::startDetached(QString::fromLocal8Bit(program), {}, QDir::currentPath());
}

void ExitSequence() {
    UnloadSkin();
    StopBackupSwitchThread();
    CloseDatabase();
    LogWrite(g_logRun, "END.");
    LogWrite(g_logSend, "END.");
    MarkRunEnded();
    LogClose(g_logRun);
    LogClose(g_logSend);
    g_pAccount.clear();
}

} // namespace

int main(int argc, char** argv) {
    const char* commandText = nullptr;
    switch (ParseArguments(argc, argv, commandText)) {
    case Action::Help:
        std::fputs(kUsage, stdout);
        return 0;
    case Action::Usage:
        std::fputs(kUsage, stderr);
        return kExitUsage;
    case Action::Command:
        return SendCommand(argc, argv, commandText);
    case Action::Start:
        break;
    }

    // Without a display Qt would abort while creating the application; say
    // what is missing before anything in the program folder is touched.
    if (const std::string problem = DisplayProblem(argc, argv); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return kExitNoDisplay;
    }
    ResetFileAttributes();
    NarrowProgramData();
    QApplication app(argc, argv);
    // Between the start window and the main window no window is open.
    app.setQuitOnLastWindowClosed(false);
    InstallGuiServices();
    if (NobodySeesWindows())
        SetMessageBoxHandler(nullptr);

    g_logSend.daily = g_logRun.daily = 1;
    g_logSend.enc = g_logRun.enc = 1;
    LogOpen(g_logSend, "qx.txt", 1);
    LogOpen(g_logRun, "run.txt", 1);
    WriteStartLines();

    // One instance only: a second start brings the first to the front.
    auto inbox = std::make_unique<InstanceServer>();
    if (!inbox->listen()) {
        if (inbox->failure() != InstanceServer::Failure::AnotherInstance)
            return InboxFailed(*inbox);
        SendInstanceMessage(kInstanceShow);
        return 0;
    }
    QObject::connect(inbox.get(), &InstanceServer::messageReceived, &HandleInstanceMessage);
    // What a killed run was writing; no other run can be writing it now.
    for (const QString& leftover : RemoveLeftTemporaries())
        LogWrite(g_logRun, "INFO,removed a leftover temporary file," + LogEscape(leftover));

    const int language = ApplyLanguageSetting();
    LogWrite(g_logRun, "INFO,language=" + std::to_string(language));
    // A deployment that still needs unchecked certificates is never silent about it.
    if (AllowInvalidCertificates())
        LogWrite(g_logRun, "WARN,AllowInvalidCertificates=1 in ServerInfo.ini: server certificates are not "
                           "checked, an https connection can be impersonated");

    // After a run that did not end cleanly the database's pages are checked
    // before anything uses them.
    const bool checkPages = PreviousRunUnfinished();
    MarkRunStarted();
    if (const int opened = OpenDatabase(checkPages); opened != 0)
        return DatabaseFailed(opened);
    if (OldDatabaseWaitsForConversion(g_pDB)) {
        // The old client's data moves into the new database once, by the converter.
        CloseDatabase();
        if (StartConverter(true)) {
            MarkRunEnded();
            return 0;
        }
        LogWrite(g_logRun, "ERROR,the converter could not be started; starting normally");
        // The old client's data stays where it is: the user is told why.
        ShowMessageBox(CompanionNotStartedText(kConverterExecutable), mb::Ok | mb::IconError);
        if (const int opened = OpenDatabase(); opened != 0)
            return DatabaseFailed(opened);
    }

    LoadSkin(ConfiguredSkinPath());

    {
        CdlgStartWnd start;
        int result = 1002;
        if (!QuitRequested()) {
            ModalLoopScope loop(&start);
            result = start.exec();
        }
        if (result == 1003 && !QuitRequested()) {
            CCorvelaneDlg mainWindow(start.takeLoginResult());
            {
                ModalLoopScope loop(&mainWindow);
                mainWindow.exec();
            }
            // Workers still asking a question get the cautious answer, so
            // the window's joins below never wait on a box nobody will see.
            CloseMessageBoxes();
        }
        CloseMessageBoxes();
    }
    ExitSequence();
    // The language switch: the new start must not find this one's inbox.
    // It comes before the quick end below: the exec leaves a worker still
    // running behind with the old image, so none can hold the restart up.
    if (RestartRequested()) {
        inbox.reset();
        RestartInPlace(QFile::encodeName(QCoreApplication::applicationFilePath()));
    }
    // A worker that did not end within its bound may still touch what the
    // exit sequence released: end here, without running destructors under it.
    if (AnyWorkerLeftRunning())
        std::_Exit(0);
    inbox.reset();
    return 0;
}
