// A submission without a window, as its own process, so a test can end it
// the hard way in the middle of a call: sms-submit-driver <program folder>
// <service URL> <numbers> <batch size>. It sends one part to mobile numbers
// from 13800000000 on and prints "finished" when the submission ends.
//
// With "resend" for <numbers> it starts as the program does (numbers an
// earlier run held become failed records), then resends every failed SMS
// record as the failed-records view does, one after the other, and prints
// "finished" after the last.
#include "core/account.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/sql.h"
#include "sms/sms_submission.h"
#include "sms/submission_hold.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Exit codes: 2 for bad usage, 3 when the database cannot be opened, 4 when Start refuses the
    // request, 1 when not every number was sent, 0 when all were.
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <program folder> <service URL> <numbers> <batch size>\n", argv[0]);
        return 2;
    }
    // Set before the logs and the database are opened, because those calls get bare file names or
    // none at all.
    SetAppDirectory(QString::fromLocal8Bit(argv[1]));
    LogOpen(g_logRun, "run.txt", 1);
    LogOpen(g_logSend, "qx.txt", 1);
    if (OpenDatabase() != 0) {
        std::fprintf(stderr, "cannot open the database\n");
        return 3;
    }
    AccountFields account;
    account[kAccountSerial] = QStringLiteral("SN-DRIVER");
    account[kAccountPassword] = QStringLiteral("secret");
    g_pAccount.set(account);
    // Ten default settings are created; entry 8 carries the batch size text from argv[4], with 1
    // in its first field.
    g_sysSettings.assign(10, SYSSETTING{});
    g_sysSettings[8] = SYSSETTING{1, QString::fromLatin1(argv[4])};

    if (std::string(argv[3]) == "resend") {
        // Run before the failed records are read, so the records an earlier run left held are
        // already failed and are included in the resend.
        ReleaseLeftoverHolds(g_pDB, nullptr);
        std::vector<SmsSubmitRequest> resends;
        {
            SqlStatement failed(g_pDB,
                                "SELECT sendID,content FROM sendInfo WHERE sendType=1 AND isDraft=0 AND "
                                "isFail=1 ORDER BY sendID");
            while (failed.step() == SQLITE_ROW) {
                SmsSubmitRequest request;
                request.replaceId = failed.int64(0);
                request.parts = {failed.qtext(1)};
                // Prepared once per failed record and bound to its sendID; rowid order keeps the
                // numbers in the order they were recorded.
                SqlStatement nums(g_pDB, "SELECT numOrMailAddr FROM sendNums WHERE sendID=?1 ORDER BY rowid");
                nums.bind(1, static_cast<int64_t>(request.replaceId));
                while (nums.step() == SQLITE_ROW) {
                    SmsRecipient r;
                    r.number = nums.text(0);
                    r.key = std::stoll(r.number);
                    request.numbers.domestic.push_back(std::move(r));
                }
                resends.push_back(std::move(request));
            }
        }
        int code = 0;
        size_t next = 0;
        std::unique_ptr<SmsSubmission> submission;
        // Skips any request that Start refuses. A started submission makes this lambda return, and
        // its finished handler queues the lambda again for the next request.
        std::function<void()> startNext = [&] {
            while (next < resends.size()) {
                auto sender = std::make_unique<ServiceSmsSender>();
                sender->client().SetEndpoint(argv[2]);
                submission = std::make_unique<SmsSubmission>(std::move(sender));
                QObject::connect(submission.get(), &SmsSubmission::finished,
                                 [&](const SmsSubmitResult& result) {
                                     if (!result.allSent)
                                         code = 1;
                                     // Queued rather than called directly: startNext replaces
                                     // `submission`, which would destroy the SmsSubmission that is
                                     // still emitting finished.
                                     QMetaObject::invokeMethod(&app, startNext, Qt::QueuedConnection);
                                 });
                if (submission->Start(std::move(resends[next++])))
                    return;
            }
            // With no failed records, this prints "finished 1" on the first call.
            std::printf("finished %d\n", code == 0 ? 1 : 0);
            std::fflush(stdout);
            app.quit();
        };
        // Queued so that startNext first runs inside app.exec(), where app.quit() takes effect; a
        // quit issued before exec starts would be lost.
        QMetaObject::invokeMethod(&app, startNext, Qt::QueuedConnection);
        app.exec();
        // The last submission is destroyed while the database is still open.
        submission.reset();
        CloseDatabase();
        return code;
    }

    SmsSubmitRequest request;
    // Example: a count of 3 gives 13800000000, 13800000001 and 13800000002; a non-numeric argument
    // gives 0 numbers.
    const int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        SmsRecipient r;
        r.key = 13800000000LL + i;
        r.number = std::to_string(r.key);
        request.numbers.domestic.push_back(std::move(r));
    }
    request.parts = {QStringLiteral("driver")};

    auto sender = std::make_unique<ServiceSmsSender>();
    sender->client().SetEndpoint(argv[2]);
    SmsSubmission submission(std::move(sender));
    // Each line is flushed at once, so the parent process can follow the progress and kill the
    // driver in the middle of a call.
    QObject::connect(&submission, &SmsSubmission::progress, [](qint64 done, qint64 total) {
        std::printf("progress %lld/%lld\n", static_cast<long long>(done), static_cast<long long>(total));
        std::fflush(stdout);
    });
    int code = 0;
    QObject::connect(&submission, &SmsSubmission::finished, [&](const SmsSubmitResult& result) {
        std::printf("finished %d\n", result.allSent ? 1 : 0);
        std::fflush(stdout);
        code = result.allSent ? 0 : 1;
        app.quit();
    });
    if (!submission.Start(std::move(request)))
        return 4;
    app.exec();
    CloseDatabase();
    return code;
}
