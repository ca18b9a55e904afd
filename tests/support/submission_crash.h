#pragma once
// Sends killed the hard way (SIGKILL) at moments spread over their run,
// against a service that accepts, refuses some batches and drops the line on
// others. After every kill each number of the send is on record exactly
// once, as sent, failed, unknown or held for a later start, and nothing the
// service did not accept is recorded as sent. The next start turns what was
// held into failed records, and resending the failed records gets every
// number the service never took accepted exactly once, none twice.
//
// The driver program is one of tests/support/*_submit_driver_main.cpp: it
// sends 5,000 numbers from 13800000000 on in batches of 200, and with
// "resend" for the count it starts as the program does and resends every
// failed record of its kind.
#include <string>

struct CrashDriver {
    const char* program;   // the driver's path
    std::string operation; // the service operation it calls ("qxSmsSend")
    int sendType;          // sendInfo.sendType of its records
};

// 21 kills (11 under the sanitizers), after 0, 1, ... 25 of the 25 calls,
// each a few milliseconds later (drawn), each followed by the next start and
// the resend. Fails the running test on the first fault.
void KillAtSpreadMoments(const CrashDriver& driver);
