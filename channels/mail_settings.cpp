/*
 * Reads and writes [EmailSetting] of one account's ini file. MailSettings holds the texts the
 * settings dialog shows and saves, while MailboxSettings gives the mail loop its mailbox values,
 * cut to fit code page 936 byte limits and with the port as a number. Save narrows the file's
 * permissions before it writes the password.
 */
#include "channels/mail_settings.h"

#include "core/convert.h"
#include "platform/ini.h"

#include <QFile>

#include <sys/stat.h>

namespace {

const QString kSection = QStringLiteral("EmailSetting");
constexpr int kDialogTextChars = 100;
constexpr int kMailboxTextBytes = 60;
constexpr mode_t kOwnerOnly = 0600;

// MailboxSettings passes -1 for the character cap and cuts by bytes itself.
QString Text(const QString& ini, const char* key, int maxChars = kDialogTextChars) {
    return ini::ReadString(ini, kSection, QLatin1String(key), QString(), maxChars);
}

// The longest prefix of `text` whose code page 936 form fits in `maxBytes`.
QString FitAnsiBytes(const QString& text, int maxBytes) {
    // A text that already fits is returned whole.
    if (static_cast<int>(UnicodeToAnsi(text).size()) <= maxBytes)
        return text;
    QString fitted;
    int used = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is measured and kept as one character; a lone high surrogate at the end
        // is taken alone.
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView ch = QStringView(text).mid(i, len);
        const int bytes = static_cast<int>(UnicodeToAnsi(ch).size());
        // Stops at the first character that does not fit: with 60 bytes and two-byte CJK
        // characters, a 31-character text keeps 30.
        if (used + bytes > maxBytes)
            break;
        fitted += ch;
        used += bytes;
        i += len;
    }
    return fitted;
}

} // namespace

bool MailReceiveEnabled(const QString& accountIni) {
    return ini::ReadInt(accountIni, kSection, QStringLiteral("Receive"), 0) != 0;
}

MailSettings MailSettings::Read(const QString& accountIni) {
    MailSettings s;
    s.receive = ini::ReadInt(accountIni, kSection, QStringLiteral("Receive"), 0);
    s.groupId = Text(accountIni, "GroupId");
    s.email = Text(accountIni, "Email");
    s.password = Text(accountIni, "Pwd");
    s.pop3 = Text(accountIni, "POP3");
    s.popPort = Text(accountIni, "PopPort");
    return s;
}

bool MailSettings::Save(const QString& accountIni) const {
    // A replaced file keeps its mode: narrowing it first keeps the password
    // from ever standing in a file others may read. The owner's own bits
    // stay, so a read-only file stays read-only (and is not written).
    const QByteArray native = QFile::encodeName(accountIni);
    struct stat st {};
    // Only bits beyond 0600 trigger chmod, which keeps just the owner's read and write bits: 0644
    // becomes 0600, 0444 becomes 0400. A failing chmod writes nothing; a missing file skips it.
    if (::stat(native.constData(), &st) == 0 && (st.st_mode & 07777 & ~kOwnerOnly) != 0 &&
        ::chmod(native.constData(), st.st_mode & kOwnerOnly) != 0)
        return false;
    return ini::WriteStrings(accountIni, kSection,
                             {{QStringLiteral("Receive"), QString::number(receive)},
                              {QStringLiteral("GroupId"), groupId},
                              {QStringLiteral("Email"), email},
                              {QStringLiteral("Pwd"), password},
                              {QStringLiteral("POP3"), pop3},
                              {QStringLiteral("PopPort"), popPort}},
                             kOwnerOnly);
}

MailboxSettings MailboxSettings::Read(const QString& accountIni) {
    MailboxSettings s;
    s.groupName = Text(accountIni, "GroupId");
    s.email = FitAnsiBytes(Text(accountIni, "Email", -1), kMailboxTextBytes);
    s.password = FitAnsiBytes(Text(accountIni, "Pwd", -1), kMailboxTextBytes);
    s.pop3 = FitAnsiBytes(Text(accountIni, "POP3", -1), kMailboxTextBytes);
    // The loop takes the port as an integer, defaulting to 110, while the dialog keeps PopPort as
    // typed text.
    s.port = ini::ReadInt(accountIni, kSection, QStringLiteral("PopPort"), 110);
    return s;
}
