// Every number of an SMS send and every row of a personalised send is
// accounted for after the process is killed at any moment (see
// tests/support/submission_crash.h).
#include "tests/support/submission_crash.h"

#include <gtest/gtest.h>

TEST(SubmissionCrash, EveryNumberOfAnSmsSendIsAccountedForAfterAKill) {
    KillAtSpreadMoments({CORVELANE_SMS_SUBMIT_DRIVER, "qxSmsSend", 1});
}

TEST(SubmissionCrash, EveryRowOfAPersonalisedSendIsAccountedForAfterAKill) {
    KillAtSpreadMoments({CORVELANE_PER_MSG_SUBMIT_DRIVER, "gxmt", 1});
}
