#pragma once
// [EmailSetting] of the per-account settings file: the switch of the
// mail-to-SMS worker, the contact group that receives the SMS and the
// mailbox it watches.
#include <QString>

// True when [EmailSetting] Receive of `accountIni` is not 0.
bool MailReceiveEnabled(const QString& accountIni);

// The six values as the settings dialog shows and saves them.
struct MailSettings {
    int receive = 0;  // Receive: 1 = forwarding on
    QString groupId;  // GroupId: the NAME of the contact group
    QString email;    // Email: the mailbox's user name or address
    QString password; // Pwd
    QString pop3;     // POP3: the server's host
    QString popPort;  // PopPort: as typed; the loop reads it as an integer

    // As the dialog fills its boxes: Receive an integer (default 0), the
    // texts up to 100 characters each (default empty).
    static MailSettings Read(const QString& accountIni);
    // All six keys in one replacement of the file. The file holds the
    // mailbox password, so it is made the owner's alone (0600) first and
    // kept so. False when the file could not be written.
    bool Save(const QString& accountIni) const;
};

// What the mail loop reads at the start of every pass: the group name (up to
// 100 characters), the mailbox user, password and host (up to 60 bytes of
// code page 936 each, cut at a character) and the port (default 110).
struct MailboxSettings {
    QString groupName;
    QString email;
    QString password;
    QString pop3;
    int port = 110;

    static MailboxSettings Read(const QString& accountIni);
};
