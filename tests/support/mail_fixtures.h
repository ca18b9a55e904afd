#pragma once
// Mails for the mail reader's tests, as a mailer would have written them:
// each as the bytes of one message file.
#include <QByteArray>
#include <QString>

#include <vector>

struct FixtureMail {
    const char* name;
    QByteArray bytes;
    QByteArray messageId; // as in the header, empty when it has none
    QString body;         // the text the reader should find
    QString sender;       // the decoded From
};

// A plain mail: From, To, Subject, Message-Id and a UTF-8 text body.
QByteArray PlainMail(const QByteArray& messageId, const QString& body,
                     const QByteArray& from = "Sender <sender@example.test>");

// A GBK text in base64 (a multipart/alternative whose HTML twin comes second).
FixtureMail GbkBase64Mail();
// A UTF-8 text in quoted-printable, with an encoded-word sender name.
FixtureMail QpUtf8Mail();
// A text without a Message-Id.
FixtureMail NoMessageIdMail();
// Only a text/html part, with entities and line breaks.
FixtureMail HtmlOnlyMail();
// A Message-Id that would end an SQL text and delete every handled id.
FixtureMail QuotedMessageIdMail();
// A mail of 33 MiB: a short text and a large attachment.
FixtureMail HugeMail();

// A multipart mail of `parts` small text parts: 200,000 make some 8 MB.
QByteArray ManyPartsMail(const QByteArray& messageId, int parts);

// A mail whose From holds `words` encoded words of "张三", folded after
// every eighth: 200,000 make a header of some 4 MB.
QByteArray EncodedWordsMail(const QByteArray& messageId, int words);

// The small ones (all but HugeMail), in the order above.
std::vector<FixtureMail> SmallFixtureMails();
