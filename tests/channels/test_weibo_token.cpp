// The microblog token in the per-account settings file: it opens the account
// to whoever reads it, so the file ends the owner's alone, whether the token
// makes the file or joins settings another page wrote under a wider umask.
#include "channels/weibo_client.h"

#include "platform/ini.h"
#include "tests/support/program_folder.h"
#include "tests/support/test_helpers.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(WeiboToken, SettingsFileHoldingTheTokenIsOwnerOnly) {
    const UmaskScope umask(022);
    ProgramFolder folder;
    const QString fresh = folder.file(QStringLiteral("SN-NEW.ini"));
    const QString shared = folder.file(QStringLiteral("SN-OLD.ini"));
    // Another page's settings made the file first, with the umask's mode.
    ASSERT_TRUE(ini::WriteString(shared, QStringLiteral("SMSSetting"), QStringLiteral("SigSMS"),
                                 QStringLiteral("1")));
    ASSERT_EQ(PermissionBits(shared), 0644);

    for (const QString& path : {fresh, shared}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(SaveWeiboAccessToken(path, QStringLiteral("2.00abcdefTOKEN")));
        EXPECT_EQ(PermissionBits(path), 0600);
        EXPECT_EQ(ReadWeiboAccessToken(path), QStringLiteral("2.00abcdefTOKEN"));
    }
    EXPECT_EQ(ini::ReadString(shared, QStringLiteral("SMSSetting"), QStringLiteral("SigSMS")),
              QStringLiteral("1"));

    // Writing the same token again still closes a file somebody opened up.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0664), 0);
    ASSERT_TRUE(SaveWeiboAccessToken(shared, QStringLiteral("2.00abcdefTOKEN")));
    EXPECT_EQ(PermissionBits(shared), 0600);

    // A file the owner made read-only is not written, and keeps its mode.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0444), 0);
    EXPECT_FALSE(SaveWeiboAccessToken(shared, QStringLiteral("2.00otherTOKEN")));
    EXPECT_EQ(PermissionBits(shared), 0444);
    EXPECT_EQ(ReadWeiboAccessToken(shared), QStringLiteral("2.00abcdefTOKEN"));
}

} // namespace
