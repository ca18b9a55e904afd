// A personalised submission without a window, as its own process, so a test
// can end it the hard way in the middle of a call: per-msg-submit-driver
// <program folder> <service URL> <rows> <batch size>. Each row is a mobile
// number from 13800000000 on with its own text; it prints "finished" when
// the submission ends.
//
// With "resend" for <rows> it starts as the program does (rows an earlier
// run held become failed records), then resends every failed SMS record
// through the resend road, as the failed-records view does.
#include "core/account.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/sql.h"
#include "sms/per_msg_rows.h"
#include "sms/per_msg_submission.h"
#include "sms/submission_hold.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <program folder> <service URL> <rows> <batch size>\n", argv[0]);
        return 2;
    }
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

    VIRTUAL_LIST_PERMSG rows;
    PerMsgSubmitRequest request;
    if (std::string(argv[3]) == "resend") {
        ReleaseLeftoverHolds(g_pDB, nullptr);
        std::vector<qint64> failed;
        SqlStatement st(g_pDB,
                        "SELECT sendID FROM sendInfo WHERE sendType=1 AND isDraft=0 AND isFail=1 ORDER BY "
                        "sendID");
        while (st.step() == SQLITE_ROW)
            failed.push_back(st.int64(0));
        if (LoadFailedRows(g_pDB, failed, 0, failed.size(), rows) < 0)
            return 5;
        request.road = PerMsgRoad::Resend;
        if (rows.GetCount() == 0) {
            std::printf("finished 1\n");
            CloseDatabase();
            return 0;
        }
    } else {
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i) {
            VIRTUAL_LIST_PERMSG::Message m;
            m.key = 13800000000LL + i;
            m.text = QStringLiteral("driver %1").arg(i);
            rows.AppendMessage(std::move(m));
        }
    }
    request.rows = &rows;
    request.batchSize = std::atoi(argv[4]);

    auto sender = std::make_unique<ServiceGxmtSender>();
    sender->client().SetEndpoint(argv[2]);
    PerMsgSubmission submission(std::move(sender));
    QObject::connect(&submission, &PerMsgSubmission::progress, [](qint64 done, qint64 total) {
        std::printf("progress %lld/%lld\n", static_cast<long long>(done), static_cast<long long>(total));
        std::fflush(stdout);
    });
    int code = 0;
    QObject::connect(&submission, &PerMsgSubmission::finished, [&](const PerMsgSubmitResult& result) {
        std::printf("finished %d\n", result.allSent() ? 1 : 0);
        std::fflush(stdout);
        code = result.allSent() ? 0 : 1;
        app.quit();
    });
    if (!submission.Start(std::move(request)))
        return 4;
    app.exec();
    CloseDatabase();
    return code;
}
