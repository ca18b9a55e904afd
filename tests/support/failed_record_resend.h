#pragma once
// What a user does after a send was cut short: the program starts again
// (held numbers become failed records and the start says so), and every
// failed record of the channel is resent from its record view, each through
// its composer, as that message tells them to.
#include <QString>

enum class ResendRoad {
    Sms,             // "重发" of each SMS failed record: the SMS composer
    PersonalisedSms, // "个性重发" of all SMS failed records: the personalised composer
    Mms,             // "重发" of each MMS failed record: the MMS composer
};

struct RestartAndResend {
    QString startMessage; // the start's message (empty when nothing was held)
    int resends = 0;      // records handed to a composer and sent
};

// Fails the running test when a composer does not finish in time or a
// record keeps coming back.
RestartAndResend RestartAndResendFailedRecords(ResendRoad road);
