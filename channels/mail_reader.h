#pragma once
// The mail reader of the mail-to-SMS worker: one message of a POP3 mailbox
// per read, over libcurl, one connection per read, and the message's
// Message-Id, sender and text taken apart with GMime. Texts are UTF-8.
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The most a message may have to be read whole; a larger one is read by its
// headers alone ("TOP n 0"), so its Message-Id can still be remembered.
inline constexpr int64_t kMailMaxReadBytes = 32LL * 1024 * 1024;

// The bounds of a message that is taken apart. Real mail stays far below
// them (a few dozen parts, nesting of five or six, headers of some KiB even
// with long recipient lists); a message beyond one is not taken apart.
inline constexpr int kMailMaxParts = 1000;
inline constexpr int kMailMaxDepth = 32;
inline constexpr size_t kMailMaxHeaderBytes = 1024 * 1024;

// Why a message was not taken apart.
enum class MailRefusal {
    None,
    HeaderSize, // a header block over kMailMaxHeaderBytes
    Parts,      // more than kMailMaxParts parts
    Depth,      // nested deeper than kMailMaxDepth
    Stopped,    // the stop check said so: nothing is known about the message
};

// A short name of the refusal for the log ("header", "parts", "depth", "stopped").
const char* MailRefusalName(MailRefusal refusal);

// The parts of one message the loop uses.
struct MailFields {
    std::string messageId; // the Message-Id header as written, blanks trimmed
    std::string sender;    // the decoded From: "Name <address>"
    std::string body;      // the first text/plain part, else the first text/html as plain text
    // Set when the message went over a bound: body and sender stay empty,
    // the Message-Id is still looked for in the top header (not with Stopped).
    MailRefusal refused = MailRefusal::None;
};

// Takes a message apart. Never fails: what cannot be found stays empty. A
// body is converted from its charset (GBK, GB2312, GB18030, Big5, UTF-8 and
// whatever iconv knows) to UTF-8; bytes that do not convert become U+FFFD;
// without a charset, or with one nobody knows, UTF-8 is kept and anything
// else is read as GB18030. Before GMime builds anything, one pass over the
// bytes counts the parts, the nesting and the header sizes against the
// bounds above, so time and memory stay linear in the size of the message;
// the header texts are cut to 998 bytes. `stop`, when given, is asked now
// and then in the long loops; once it says true the call returns soon with
// MailRefusal::Stopped. Takes bytes alone, no window or connection.
MailFields ParseMailMessage(std::string_view raw, const std::function<bool()>& stop = {});

// An HTML text (UTF-8) as plain text, in one pass: tags dropped, the
// contents of head, style, script and title skipped, blocks (p, div, li,
// table cells, ...) on lines of their own, <br> a line break, runs of blanks
// one space outside <pre>, character references decoded, a no-break space a
// space. Empty when `stop` said true.
std::string MailHtmlToText(std::string_view html, const std::function<bool()>& stop = {});

// `bytes` labelled `charset` as UTF-8, as ParseMailMessage converts a body.
std::string MailTextToUtf8(std::string_view bytes, const std::string& charset);

// True when libcurl was built with POP3. The first success is remembered for
// the process.
bool MailReaderAvailable();

namespace QxEmail {

// One read's result. `k` is the caller's counter (0: the newest message).
// The texts stay empty when nothing was read.
struct EmailReadRecord {
    int k = 0;
    std::string messageId;
    std::string body;
    std::string sender;
    // The message was larger than kMailMaxReadBytes: only its Message-Id was
    // read (body and sender empty); `size` is what the server listed.
    bool tooLarge = false;
    int64_t size = 0;
    // The message went over a bound of ParseMailMessage (never Stopped: a
    // stopped read leaves the record empty); body and sender empty.
    MailRefusal refused = MailRefusal::None;
    // The message's unique id on this server (UIDL), prefixed with the
    // mailbox, empty when the server gives none.
    std::string uid;
    // The handled check said the message was handled before: it was not
    // downloaded. `messageId` is set when its headers were read to tell.
    bool known = false;
    // The server offers no TLS (STLS) and [Deployment] MailAllowPlainLogin
    // is off: the read ended before the password was sent.
    bool tlsMissing = false;
};

// Asked before a message is downloaded: `uid` as EmailReadRecord::uid,
// `messageId` empty on the first question (the unique id alone) and the
// Message-Id of its headers on the second. True: handled before.
using MailHandledCheck = std::function<bool(const std::string& uid, const std::string& messageId)>;

class CEmail {
public:
    // Mailbox user, password, POP3 host and port. Port 995 is POP3 over TLS;
    // any other port insists on STLS before the login, unless [Deployment]
    // MailAllowPlainLogin allows a plain one (see tlsMissing).
    CEmail(QString address, QString password, QString server, int port);
    virtual ~CEmail();
    CEmail(const CEmail&) = delete;
    CEmail& operator=(const CEmail&) = delete;

    // A transfer in progress ends (as a failed read) soon after `stop`
    // returns true; it is asked about once a second at least.
    void setStopCheck(std::function<bool()> stop) { m_stop = std::move(stop); }
    // Seconds the connection may take, and the whole read (default 10, 300).
    void setTimeouts(int connectSeconds, int totalSeconds);
    // Lets a read skip a message handled before without downloading it.
    void setHandledCheck(MailHandledCheck check) { m_handled = std::move(check); }

    // Reads message n - k of the n in the mailbox: STAT, then "UIDL n-k";
    // a unique id the handled check knows ends the read (`known`). Else
    // "TOP n-k 0" reads the headers (at most kMailMaxHeaderBytes; more is a
    // refusal); a Message-Id the check knows ends the read too. Else
    // "LIST n-k" and "RETR n-k", unless listed larger than kMailMaxReadBytes
    // (`tooLarge`, the Message-Id from the headers). A server without UIDL
    // or TOP is read as far as it goes. A message without a Message-Id, a
    // stop, and any failure leave the record empty. Returns 0.
    virtual int read(EmailReadRecord* record);

private:
    QString m_address;
    QString m_password;
    QString m_server;
    int m_port;
    int m_connectSeconds = 10;
    int m_totalSeconds = 300;
    std::function<bool()> m_stop;
    MailHandledCheck m_handled;
};

} // namespace QxEmail
