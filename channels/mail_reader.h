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

// The parts of one message the loop uses.
struct MailFields {
    std::string messageId; // the Message-Id header as written, blanks trimmed
    std::string sender;    // the decoded From: "Name <address>"
    std::string body;      // the first text/plain part, else the first text/html as plain text
};

// Takes a message apart. Never fails: what cannot be found stays empty. A
// body is converted from its charset (GBK, GB2312, GB18030, Big5, UTF-8 and
// whatever iconv knows) to UTF-8; bytes that do not convert become U+FFFD;
// without a charset, or with one nobody knows, UTF-8 is kept and anything
// else is read as GB18030. The walk over the parts is bounded in depth and
// count, the header texts to 998 bytes, so a hostile message costs little.
MailFields ParseMailMessage(std::string_view raw);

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
};

class CEmail {
public:
    // Mailbox user, password, POP3 host and port. Port 995 is POP3 over TLS;
    // any other port starts TLS when the server offers STLS.
    CEmail(QString address, QString password, QString server, int port);
    virtual ~CEmail();
    CEmail(const CEmail&) = delete;
    CEmail& operator=(const CEmail&) = delete;

    // A transfer in progress ends (as a failed read) soon after `stop`
    // returns true; it is asked about once a second at least.
    void setStopCheck(std::function<bool()> stop) { m_stop = std::move(stop); }
    // Seconds the connection may take, and the whole read (default 10, 300).
    void setTimeouts(int connectSeconds, int totalSeconds);

    // Reads message n - k of the n in the mailbox: STAT, "LIST n-k", then
    // "RETR n-k" (or "TOP n-k 0" when listed larger than kMailMaxReadBytes).
    // A message without a Message-Id, and any failure, leave the record
    // empty. Returns 0.
    virtual int read(EmailReadRecord* record);

private:
    QString m_address;
    QString m_password;
    QString m_server;
    int m_port;
    int m_connectSeconds = 10;
    int m_totalSeconds = 300;
    std::function<bool()> m_stop;
};

} // namespace QxEmail
