// The run marker beside the logs: besides saying that a run is under way, it
// carries the last sendNums rowid a start has told the user about, so that
// the start after a cut run tells the numbers that run left unknown, each
// only once, and none is lost when a start is cut before it told them.
#include "core/log.h"
#include "core/startup.h"

#include "tests/support/program_folder.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

TEST(RunMarker, CarriesTheNumbersToldOnlyPastARunThatWasCut) {
    ProgramFolder folder;
    LOG_FILE log; // the marker's folder is the run log's
    ASSERT_TRUE(LogOpen(log, "run.txt", 1));
    LogClose(log);

    MarkRunStarted();
    EXPECT_EQ(UnfinishedRunNumbersAfter(), -1) << "no run before";
    NoteNumbersTold(42);
    EXPECT_EQ(QFileInfo(RunMarkerPath()).permissions() &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions())
        << "the owner's alone";

    // Cut: the next start tells what came after 42 ...
    MarkRunStarted();
    EXPECT_EQ(UnfinishedRunNumbersAfter(), 42);
    // ... and, cut itself before it told it, hands the same on.
    MarkRunStarted();
    EXPECT_EQ(UnfinishedRunNumbersAfter(), 42);
    NoteNumbersTold(50);
    MarkRunStarted();
    EXPECT_EQ(UnfinishedRunNumbersAfter(), 50);

    // A run that ended cleanly hands nothing on.
    MarkRunEnded();
    MarkRunStarted();
    EXPECT_EQ(UnfinishedRunNumbersAfter(), -1);
    // Nor does a cut run that never told anything (the marker of an older
    // program is empty too).
    MarkRunStarted();
    EXPECT_EQ(UnfinishedRunNumbersAfter(), -1);

    // Without a marker of this run nothing is written.
    MarkRunEnded();
    NoteNumbersTold(60);
    EXPECT_FALSE(QFile::exists(RunMarkerPath()));
}

} // namespace
