/*
 * Builds test mails as raw message bytes, each with the body text and decoded sender the reader is
 * expected to find. A private header builder and two encoders, base64 in 76-character lines and
 * quoted-printable, are shared by the named fixtures. Those fixtures vary the charset, the
 * transfer encoding, the part layout and the Message-Id. Two sized builders produce very large
 * part counts or header lengths from a count.
 */
#include "tests/support/mail_fixtures.h"

#include "core/convert.h"

namespace {

// Wraps the base64 text at 76 characters plus CR LF, with a CR LF after the last line too. For
// example, 100 bytes give 136 characters, split into lines of 76 and 60; empty input gives empty
// output.
QByteArray Base64Lines(const QByteArray& bytes) {
    const QByteArray text = bytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); i += 76)
        out += text.mid(i, 76) + "\r\n";
    return out;
}

// Quoted-printable of `bytes`, soft line breaks before 76 characters.
QByteArray QuotedPrintable(const QByteArray& bytes) {
    QByteArray out;
    int column = 0;
    // LF becomes CR LF and restarts the column, and a bare CR is dropped, so CR LF input is not
    // doubled.
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        QByteArray piece;
        if (c == '\n') {
            out += "\r\n";
            column = 0;
            continue;
        }
        if (c == '\r')
            continue;
        // Printable ASCII and the blank pass through, while '=' and every other byte become "=XX"
        // in uppercase hex. For example, '=' gives "=3D", a tab gives "=09" through the zero
        // padding, and each UTF-8 byte of a Chinese character gives its own "=E4"-style triple.
        if ((c >= 33 && c <= 126 && c != '=') || c == ' ')
            piece = QByteArray(1, ch);
        else
            piece = "=" + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        // A soft break comes before any piece that would pass column 75, so the line with its
        // trailing '=' stays within 76 and no escape triple is ever split.
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += static_cast<int>(piece.size());
    }
    return out;
}

QByteArray Headers(const QByteArray& messageId, const QByteArray& from, const QByteArray& subject) {
    QByteArray h = "From: " + from + "\r\nTo: box@example.test\r\nSubject: " + subject +
                   "\r\nDate: Fri, 11 Dec 2026 08:00:00 +0800\r\n";
    // The Message-Id line is left out for an empty id, which is how NoMessageIdMail ends up with
    // none.
    if (!messageId.isEmpty())
        h += "Message-Id: " + messageId + "\r\n";
    return h + "MIME-Version: 1.0\r\n";
}

} // namespace

QByteArray PlainMail(const QByteArray& messageId, const QString& body, const QByteArray& from) {
    return Headers(messageId, from, "plain") +
           "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" +
           body.toUtf8() + "\r\n";
}

FixtureMail GbkBase64Mail() {
    FixtureMail m;
    m.name = "GBK base64";
    m.messageId = "<gbk-0001@mail.example.test>";
    m.body = QStringLiteral("各位同事：明天上午九点在三楼会议室开会，请准时参加。");
    m.sender = QStringLiteral("Sender <sender@example.test>");
    // The text part is labelled gbk and carries the bytes UnicodeToAnsi makes from the body. The
    // Subject is a B encoded word of the same conversion. The HTML twin wraps the same bytes in
    // tags, so both alternatives hold the text.
    const QByteArray gbk = QByteArray::fromStdString(UnicodeToAnsi(m.body));
    m.bytes =
        Headers(m.messageId, "Sender <sender@example.test>",
                "=?GBK?B?" + QByteArray::fromStdString(UnicodeToAnsi(QStringLiteral("会议"))).toBase64() +
                    "?=") +
        "Content-Type: multipart/alternative; boundary=\"=-alt-1\"\r\n\r\n"
        "--=-alt-1\r\nContent-Type: text/plain; charset=\"gbk\"\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\n" +
        Base64Lines(gbk) +
        "--=-alt-1\r\nContent-Type: text/html; charset=\"gbk\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        Base64Lines("<html><body><b>" + gbk + "</b></body></html>") + "--=-alt-1--\r\n";
    return m;
}

FixtureMail QpUtf8Mail() {
    FixtureMail m;
    m.name = "QP UTF-8";
    m.messageId = "<qp-0002@mail.example.test>";
    // The '=', the line break and the long English line make the encoder produce "=3D", a CR LF
    // and at least one soft break.
    m.body =
        QStringLiteral("会议改到下午三点=地点不变。\nThe meeting moves to 3 pm; the room stays the same, "
                       "and this line is long enough to need a soft break.");
    m.sender = QStringLiteral("张三 <zhang@example.test>");
    const QByteArray from =
        "=?UTF-8?B?" + QStringLiteral("张三").toUtf8().toBase64() + "?= <zhang@example.test>";
    m.bytes =
        Headers(m.messageId, from, "qp") +
        "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
        QuotedPrintable(m.body.toUtf8()) + "\r\n";
    return m;
}

FixtureMail NoMessageIdMail() {
    FixtureMail m;
    m.name = "no Message-Id";
    m.body = QStringLiteral("没有消息ID的邮件");
    m.sender = QStringLiteral("Sender <sender@example.test>");
    m.bytes = PlainMail(QByteArray(), m.body);
    return m;
}

FixtureMail HtmlOnlyMail() {
    FixtureMail m;
    m.name = "HTML only";
    m.messageId = "<html-0004@mail.example.test>";
    // The HTML holds a style rule, two paragraphs and escaped "<" and "&"; the expected body has
    // none of the style and has the entities decoded.
    m.body = QStringLiteral("通知\n价格 < 100 & 包邮");
    m.sender = QStringLiteral("Sender <sender@example.test>");
    m.bytes = Headers(m.messageId, "Sender <sender@example.test>", "html") +
              "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
              "<html><head><style>p{color:red}</style></head><body><p>通知</p>"
              "<p>价格 &lt; 100 &amp; 包邮</p></body></html>\r\n";
    return m;
}

FixtureMail QuotedMessageIdMail() {
    FixtureMail m;
    m.name = "quote in the Message-Id";
    m.messageId = "'); DELETE FROM EmailData;--";
    m.body = QStringLiteral("It's a quote");
    m.sender = QStringLiteral("Sender <sender@example.test>");
    m.bytes = PlainMail(m.messageId, m.body);
    return m;
}

FixtureMail HugeMail() {
    FixtureMail m;
    m.name = "33 MiB";
    m.messageId = "<huge-0006@mail.example.test>";
    m.body = QStringLiteral("大附件");
    m.sender = QStringLiteral("Sender <sender@example.test>");
    // 24 MiB of raw bytes become about 32 MiB of base64 and, with a CR LF per 76 characters, about
    // 33 MiB in all. The bytes come from the index, so every run builds the same mail.
    QByteArray attachment(24 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < attachment.size(); ++i)
        attachment[i] = static_cast<char>((i * 7919) >> 3);
    m.bytes =
        Headers(m.messageId, "Sender <sender@example.test>", "huge") +
        "Content-Type: multipart/mixed; boundary=\"mix\"\r\n\r\n"
        "--mix\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
        m.body.toUtf8() +
        "\r\n--mix\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
        "Content-Disposition: attachment; filename=\"big.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        Base64Lines(attachment) + "--mix--\r\n";
    return m;
}

QByteArray ManyPartsMail(const QByteArray& messageId, int parts) {
    QByteArray mail = "From: Sender <sender@example.test>\r\nMessage-Id: " + messageId +
                      "\r\nContent-Type: multipart/mixed; boundary=\"p\"\r\n\r\n";
    // Reserved up front so the loop appends without regrowing the buffer.
    mail.reserve(mail.size() + static_cast<qsizetype>(parts) * 38 + 16);
    for (int i = 0; i < parts; ++i)
        mail += "--p\r\nContent-Type: text/plain\r\n\r\nx\r\n";
    return mail + "--p--\r\n";
}

QByteArray EncodedWordsMail(const QByteArray& messageId, int words) {
    QByteArray from = "From:";
    const QByteArray word = " =?utf-8?B?" + QStringLiteral("张三").toUtf8().toBase64() + "?=";
    from.reserve(static_cast<qsizetype>(words) * (word.size() + 1) + 16);
    for (int i = 0; i < words; ++i)
        from += (i % 8 == 7 ? "\r\n" : "") + word;
    return "Message-Id: " + messageId + "\r\n" + from +
           " <a@x.test>\r\nContent-Type: text/plain\r\n\r\nhi\r\n";
}

std::vector<FixtureMail> SmallFixtureMails() {
    // Each call builds the mails anew, in the order the header declares them.
    return {GbkBase64Mail(), QpUtf8Mail(), NoMessageIdMail(), HtmlOnlyMail(), QuotedMessageIdMail()};
}
