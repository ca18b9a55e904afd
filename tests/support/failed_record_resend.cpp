/*
 * Replays a user's recovery after an interrupted send. Leftover holds are released and the start
 * message is kept. A modal runner is then installed, so each composer the record view opens is
 * driven to the end of its send. The failed-record view is queried and resent from until it is
 * empty. The modal runner is global state: it is set before the loop and cleared after it.
 */
#include "tests/support/failed_record_resend.h"

#include "core/database.h"
#include "gui/channels/send_mms_dialog.h"
#include "gui/sms/msg_record_view.h"
#include "gui/sms/per_msg_dialog.h"
#include "gui/sms/send_sms_dialog.h"
#include "gui/widgets/modal_runner.h"
#include "gui/widgets/virtual_list_ctrl.h"
#include "platform/msgbox.h"
#include "sms/submission_hold.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/test_helpers.h"

#include <QItemSelectionModel>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Record codes queried for the failed SMS and MMS lists; both SMS roads use the first one.
constexpr qint64 kSmsFailedRecords = 1000000002;
constexpr qint64 kMmsFailedRecords = 1000004002;

// Presses "立即发送" of an SMS or MMS composer and waits for the end of its send.
template <typename Composer> void SendNowAndWait(Composer& composer, std::chrono::milliseconds bound) {
    // The composer's intake must stop before the send button is pressed.
    EXPECT_TRUE(WaitUntil([&] { return !composer.IntakeRunning(); }, bound));
    bool finished = false;
    // Connected before OnSendNow so that an emit during the call is caught, and disconnected
    // before finished goes out of scope.
    const auto c = QObject::connect(&composer, &Composer::sendFinished, [&] { finished = true; });
    composer.OnSendNow();
    EXPECT_TRUE(WaitUntil([&] { return finished; }, bound)) << "the resend never finished";
    QObject::disconnect(c);
}

// Sends from the composer the record view opened, as the user would, and
// waits for the end of that send.
int SendFromComposer(QDialog& dialog) {
    const auto bound = std::chrono::milliseconds(TimeBoundMs(15000));
    dialog.show();
    bool opened = false;
    // A short timer, parented to the dialog, gives the shown dialog time to settle before it is
    // driven.
    QTimer::singleShot(150, &dialog, [&] { opened = true; });
    EXPECT_TRUE(WaitUntil([&] { return opened; }, bound));
    if (auto* sms = qobject_cast<CDlgSendSMS*>(&dialog)) {
        SendNowAndWait(*sms, bound);
    } else if (auto* mms = qobject_cast<CDlgSendMMS*>(&dialog)) {
        SendNowAndWait(*mms, bound);
    } else if (auto* per = qobject_cast<CDlgPerMSG*>(&dialog)) {
        EXPECT_TRUE(WaitUntil([&] { return !per->MakingRows(); }, bound));
        Click(*per, "31006");
        EXPECT_TRUE(WaitUntil([&] { return per->result() != kStayedOpen; }, bound))
            << "the resend never finished";
    } else {
        ADD_FAILURE() << "unexpected window " << dialog.metaObject()->className();
    }
    dialog.hide();
    // A dialog left open reports IDCANCEL.
    return dialog.result() != kStayedOpen ? dialog.result() : int(IDCANCEL);
}

} // namespace

RestartAndResend RestartAndResendFailedRecords(ResendRoad road) {
    RestartAndResend out;
    out.startMessage =
        LeftoverHoldsMessage(ReleaseLeftoverHolds(g_pDB, g_nCustomize ? g_pCustomerDB : nullptr));
    SetModalRunner([](QDialog& dialog) { return SendFromComposer(dialog); });
    const qint64 code = road == ResendRoad::Mms ? kMmsFailedRecords : kSmsFailedRecords;
    // Each resend takes its record off the list; one that stays would be
    // resent again and again.
    for (int round = 0; round < 20; ++round) {
        CDlgMsgRecord page(nullptr);
        page.QueryRecords(code, QString(), -1);
        CVirtualListCtrl* list = page.RecordList();
        const int rows = list->ItemCount();
        if (rows == 0)
            break;
        auto* model = list->model();
        // The personalised road selects every row at once; the other roads select only the first
        // row in each round.
        const int last = road == ResendRoad::PersonalisedSms ? rows - 1 : 0;
        list->selectionModel()->select(
            QItemSelection(model->index(0, 0), model->index(last, model->columnCount() - 1)),
            QItemSelectionModel::ClearAndSelect);
        if (road == ResendRoad::PersonalisedSms)
            page.OnPerResend();
        else
            page.OnResend();
        ++out.resends;
        // Finding records in the twentieth round means the resends are not clearing them.
        if (round == 19)
            ADD_FAILURE() << "a resent record keeps coming back";
    }
    SetModalRunner({});
    return out;
}
