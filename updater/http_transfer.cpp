/*
 * Downloads one HTTP or HTTPS answer into a file through libcurl, deciding from the headers alone
 * whether the body may be stored. Get resets the object's easy handle, sets its options and runs
 * the transfer; OnHeader gathers the current answer's header lines and, at their blank line, calls
 * Decide, which records the status, reads a redirect's target by hand, checks the announced length
 * and creates the file. OnBody writes only after Decide allowed it, and OnWait lets the progress
 * callback abort while nothing arrives. All callbacks share the Job on Get's stack; a callback
 * that sets stopped has already chosen the result's kind.
 */
#include "updater/http_transfer.h"

#include "core/curl_handles.h"
#include "core/deployment.h"
#include "platform/file_io.h"

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr long kStallSeconds = 60;

// Counts the transfers Get has started; TransferCount reads it.
std::atomic<int> g_transfers{0};

struct Job {
    CURL* curl = nullptr;
    QByteArray url;
    QByteArray target;
    const CHttpTransfer::Progress* progress = nullptr;
    TransferResult result;
    QByteArray headers;
    bool headersDone = false;
    bool usable = false; // the headers allowed a body into the file
    // Set by a callback that made libcurl abort; Get then keeps the kind that callback chose.
    bool stopped = false;
    int fd = -1;
};

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303;
}

// At the end of the answer's headers: may the body be stored?
bool Decide(Job& job) {
    long status = 0;
    curl_easy_getinfo(job.curl, CURLINFO_RESPONSE_CODE, &status);
    job.result.status = status;
    job.result.headers = QString::fromLatin1(job.headers);
    // Example: 204 goes on, 304 or 404 end here as HttpError, and 301 to 303 fall through to the
    // redirect branch.
    if (status >= 400 || (status >= 300 && !IsRedirect(status)) || status < 200) {
        job.result.kind = IsRedirect(status) ? TransferResult::Redirect : TransferResult::HttpError;
        return false;
    }
    if (IsRedirect(status)) {
        // libcurl resolves the target only after a finished transfer; this
        // one stops at the headers, so the header is read here.
        job.result.kind = TransferResult::Redirect;
        for (const QByteArray& line : job.headers.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            // Header names are matched without case, and the size must exceed the 9 bytes of
            // "location:" so that a value can follow; a relative value such as "/a.gz" is resolved
            // against the request URL.
            if (trimmed.size() > 9 && trimmed.left(9).toLower() == "location:") {
                const QByteArray value = trimmed.mid(9).trimmed();
                if (!value.isEmpty())
                    job.result.location = QUrl(QString::fromUtf8(job.url))
                                              .resolved(QUrl(QString::fromUtf8(value)))
                                              .toString(QUrl::FullyEncoded);
                break;
            }
        }
        return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(job.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    job.result.length = length;
    // libcurl reports an unknown length as -1; zero and unknown are both refused because OnBody's
    // bound needs a known length.
    if (length <= 0) {
        job.result.kind = TransferResult::NoLength;
        return false;
    }
    if (length > kMaxDownloadLength) {
        job.result.kind = TransferResult::TooLarge;
        return false;
    }
    ::unlink(job.target.constData()); // a planted link is replaced, never followed
    // O_EXCL makes the open fail rather than write into a file or link that appeared after the
    // unlink.
    job.fd = ::open(job.target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (job.fd < 0) {
        job.result.kind = TransferResult::CreateFailed;
        return false;
    }
    job.usable = true;
    return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& job = *static_cast<Job*>(user);
    const size_t n = size * count;
    const QByteArray line(data, static_cast<qsizetype>(n));
    if (line.startsWith("HTTP/")) {
        // A new answer (after "100 Continue"): its headers start afresh.
        job.headers.clear();
    }
    job.headers += line;
    // A blank line ends a header block; the one after an interim 100 answer is skipped so Decide
    // sees the final answer.
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(job.curl, CURLINFO_RESPONSE_CODE, &status);
        if (status == 100)
            return n;
        job.headersDone = true;
        if (!Decide(job)) {
            job.stopped = true;
            // Returning less than n makes libcurl abort the transfer.
            return 0;
        }
    }
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& job = *static_cast<Job*>(user);
    const size_t n = size * count;
    if (!job.usable)
        return 0;
    // Example: length 1000, 990 received, a 20-byte chunk gives 1010, so the transfer stops as
    // Incomplete before writing.
    if (job.result.received + static_cast<int64_t>(n) > job.result.length) {
        job.result.kind = TransferResult::Incomplete;
        job.stopped = true;
        return 0;
    }
    job.result.received += static_cast<int64_t>(n);
    // The progress callback runs before the write, so an abort leaves this chunk out of the file.
    if (job.progress && *job.progress && !(*job.progress)(job.result.received, job.result.length)) {
        job.result.kind = TransferResult::Aborted;
        job.stopped = true;
        return 0;
    }
    if (!WriteAll(job.fd, data, n)) {
        job.result.kind = TransferResult::Incomplete;
        job.stopped = true;
        return 0;
    }
    return n;
}

// libcurl calls this periodically even while no bytes flow, so a stalled transfer can still be
// aborted; a nonzero return aborts it.
int OnWait(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& job = *static_cast<Job*>(user);
    if (job.progress && *job.progress && !(*job.progress)(job.result.received, job.result.length)) {
        job.result.kind = TransferResult::Aborted;
        job.stopped = true;
        return 1;
    }
    return 0;
}

// curl_global_init must run only once per process; its result is kept for every later constructor.
bool GlobalInit() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    return result == CURLE_OK;
}

} // namespace

CHttpTransfer::CHttpTransfer() {
    if (GlobalInit())
        m_curl = curl_easy_init();
}

CHttpTransfer::~CHttpTransfer() {
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
}

int CHttpTransfer::TransferCount() {
    return g_transfers.load();
}

TransferResult CHttpTransfer::Get(const QByteArray& url, const QString& target, const Progress& progress) {
    Job job;
    job.curl = static_cast<CURL*>(m_curl);
    job.url = url;
    job.target = QFile::encodeName(target);
    job.progress = &progress;
    if (!job.curl) {
        job.result.error = QStringLiteral("libcurl not initialised");
        return job.result;
    }
    CURL* c = job.curl;
    // Reset keeps the open connections: the downloads of one run share them.
    curl_easy_reset(c);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are not followed: Decide reports the target and the caller chooses.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    // Aborts when under 1 byte per second arrives for kStallSeconds.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &job);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnWait);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &job);
    // Without this libcurl never calls OnWait.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    ApplyCertificateChecks(c);
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    ++g_transfers;
    const CURLcode rc = curl_easy_perform(c);
    // The buffer lives on this stack, so the handle must not keep pointing at it.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    job.result.error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(rc));
    // The descriptor is closed on every path; a failed close counts against completion since the
    // data may not have reached the disk.
    const bool closeFailed = job.fd >= 0 && ::close(job.fd) != 0;
    if (!job.stopped) {
        if (!job.headersDone)
            job.result.kind = TransferResult::NoConnection;
        else if (rc == CURLE_OK && job.usable && !closeFailed && job.result.received == job.result.length)
            job.result.kind = TransferResult::Complete;
        else
            job.result.kind = TransferResult::Incomplete;
    }
    return job.result;
}
