// The X server, start and login part of an end-to-end run, shared by both
// service choices.
#include "tests/support/end_to_end_run.h"

void EndToEndRun::SetUp() {
    // GTEST_SKIP only leaves this SetUp, which is why the derived SetUps check IsSkipped and
    // HasFatalFailure before they start a service.
    if (!XvfbServer::Available())
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    x = std::make_unique<XvfbServer>();
    ASSERT_FALSE(x->display().isEmpty()) << "Xvfb did not start";
}

QProcess* EndToEndRun::StartProgramAt(ProgramRun& run, const std::string& endpoint, const std::string& serial,
                                      const std::optional<QByteArray>& accountIni,
                                      const std::string& seedSql) {
    PrepareScreenRun(run, *x, endpoint, serial, seedSql);
    // The account file, named after the serial, is written before the program starts.
    if (accountIni)
        run.writeFile(QString::fromStdString(serial) + QStringLiteral(".ini"), *accountIni);
    QProcess* program = run.start();
    const bool shown = WaitForLogin(std::chrono::milliseconds(TimeBoundMs(15000)));
    EXPECT_TRUE(shown) << run.runLog().toStdString();
    // The failure carries the run's log; callers get null and must not go on with the program.
    return shown ? program : nullptr;
}

bool EndToEndRun::WaitForLogin(std::chrono::milliseconds within) const {
    return WaitUntil([&] { return !x->windowNamed(kLogin).isEmpty(); }, within);
}

bool EndToEndRun::LogIn() const {
    // A window titled 当前登录权限 is taken as the sign that the login went through.
    return LogIn([&] { return !x->windowNamed(QStringLiteral("当前登录权限")).isEmpty(); });
}

bool EndToEndRun::LogIn(const std::function<bool()>& done) const {
    // Return is pressed at the login window again and again until done holds.
    return x->pressUntil(QStringLiteral("Return"), kLogin, done);
}
