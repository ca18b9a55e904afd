#pragma once
// The opening of an end-to-end run, written once: an X server of its own, a
// stand-in messaging service, the program started from a program folder with
// a stored account, its login window awaited and the login made with Enter;
// skipped where Xvfb or xdotool is missing. Two service choices: the trial
// service program (TrialScreenRun) and the in-process loopback service
// (LoopbackScreenRun).
#include "tests/support/loopback_service.h"
#include "tests/support/program_run.h"
#include "tests/support/screen_run.h"
#include "tests/support/test_helpers.h"
#include "tests/support/trial_service_program.h"
#include "tests/support/xvfb_server.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The X server and the program's start and login, whatever service answers.
class EndToEndRun : public ::testing::Test {
protected:
    // Skips the test without Xvfb or xdotool; fails it when Xvfb does not start.
    void SetUp() override;

    // Prepares `run` for the account `serial` against `endpoint` (`seedSql`
    // run on its new database), stores `accountIni` as the account's
    // settings when given, starts the program and waits for its login
    // window; null (test failed) when none maps.
    QProcess* StartProgramAt(ProgramRun& run, const std::string& endpoint, const std::string& serial,
                             const std::optional<QByteArray>& accountIni, const std::string& seedSql = {});
    // True once the login window maps within `within`.
    bool WaitForLogin(std::chrono::milliseconds within) const;
    // Logs in with Enter (the stored password); false when the main window
    // never maps.
    bool LogIn() const;
    // Presses Enter at the login until `done` holds; false when it never does.
    bool LogIn(const std::function<bool()>& done) const;

    const QString kLogin = QStringLiteral("登录");
    std::unique_ptr<XvfbServer> x;
};

#ifdef CORVELANE_LOOPBACK_SERVICE_PROGRAM
// Against the trial service program for the trial account kSerial (password
// "pw"). For test programs that define CORVELANE_LOOPBACK_SERVICE_PROGRAM.
class TrialScreenRun : public EndToEndRun {
protected:
    static constexpr const char* kSerial = "SN-E2E-TRIAL";

    void SetUp() override {
        EndToEndRun::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        service = std::make_unique<TrialServiceProgram>(QStringLiteral(CORVELANE_LOOPBACK_SERVICE_PROGRAM),
                                                        kSerial, "pw");
        ASSERT_GT(service->port(), 0) << service->log().toStdString();
    }

    // Starts the program in `run` with `accountIni` as the account's settings
    // and waits for its login window; null (test failed) when none maps.
    QProcess* StartProgram(ProgramRun& run, const QString& accountIni) {
        return StartProgramAt(run, service->url(), kSerial, accountIni.toUtf8());
    }

    std::unique_ptr<TrialServiceProgram> service;
};
#endif

// Against the loopback service in this process, which answers the login's
// GetAllInfo2 for an account of role 0 and service code 1065.
class LoopbackScreenRun : public EndToEndRun {
protected:
    void SetUp() override {
        EndToEndRun::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        service = std::make_unique<LoopbackMessagingService>();
        service->script("GetAllInfo2",
                        LoopbackAnswer::Registry({{"RESULT", "0"}, {"ROLES", "0"}, {"SERVICECODE", "1065"}}));
    }

    // Starts the program in `run` for the account `serial` (`seedSql` run on
    // its new database) and waits for its login window; null (test failed)
    // when none maps.
    QProcess* StartProgram(ProgramRun& run, const std::string& serial, const std::string& seedSql = {}) {
        return StartProgramAt(run, service->url(), serial, std::nullopt, seedSql);
    }

    std::unique_ptr<LoopbackMessagingService> service;
};
