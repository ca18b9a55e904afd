// Every number of an MMS send is accounted for after the process is killed
// at any moment (see tests/support/submission_crash.h).
#include "tests/support/submission_crash.h"

#include <gtest/gtest.h>

TEST(SubmissionCrash, EveryNumberOfAnMmsSendIsAccountedForAfterAKill) {
    KillAtSpreadMoments({CORVELANE_MMS_SUBMIT_DRIVER, "qxMmsSend", 4});
}
