// One download from the update server: the stamped address, the redirects
// it follows, the progress it shows and what each failure says and logs.
#include "updater/brannock_engine.h"

#include "core/deployment.h"
#include "core/http.h"
#include "updater/brannock_engine_internal.h"
#include "updater/companion_utils.h"
#include "updater/http_transfer.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>

#include <unistd.h>

using namespace brannock;

namespace {

// Five redirects are followed; the sixth (hop 5) is refused.
constexpr int kMaxRedirects = 5;

} // namespace

int CBrannockEngine::TransferCount() {
    return CHttpTransfer::TransferCount();
}

// Fetches objectPath from m_origin into localPath and returns true only for a complete transfer.
// localPath is rewritten in place (".qxf" dropped, backslashes made slashes), so the caller holds
// the path that was actually written.
bool CBrannockEngine::DownLoadFile(const QString& objectPath, QString& localPath) {
    if (EndsWithNoCase(localPath, ".qxf"))
        localPath.chop(4);
    localPath = Slashes(localPath);
    const QString object = Slashes(objectPath);
    const qsizetype slash = localPath.lastIndexOf(QLatin1Char('/'));
    if (slash > 0)
        CreateFolderPath(localPath.left(slash));

    const QDateTime now = QDateTime::currentDateTime();
    // The query is the month, day, hour, minute and second joined without padding: 19 June at
    // 08:05:03 gives "?a=619853".
    const QString stamp = QStringLiteral("?a=%1%2%3%4%5")
                              .arg(now.date().month())
                              .arg(now.date().day())
                              .arg(now.time().hour())
                              .arg(now.time().minute())
                              .arg(now.time().second());
    // m_objectPath is held decoded and is percent-encoded here again, with the object's UTF-8
    // bytes.
    const QByteArray encoded = QByteArray::fromStdString(UrlEncodePath(object.toUtf8().toStdString()));
    QString url = m_origin + QString::fromLatin1(encoded) + stamp;
    const QString urlLog = Esc(url);

    if (!m_addressUsable) {
        Log(QStringLiteral("ERROR,DownLoadFile,OpenRequest打开升级地址出错！URL=%1").arg(urlLog));
        setStatus(QStringLiteral("连接服务器失败！"));
        return false;
    }

    // -1 is not a valid percentage, so the first real percentage is always shown.
    m_lastProgress = -1;
    // Without a known length no percentage is shown, but events are still processed; returning
    // false tells the transfer to stop once m_abort is set.
    const CHttpTransfer::Progress progress = [this](int64_t received, int64_t length) {
        if (length > 0) {
            // 64-bit arithmetic, so received * 100 does not overflow for large files; e.g. 3 MiB
            // of 12 MiB gives 25.
            const int percent = static_cast<int>(received * 100 / length);
            if (percent != m_lastProgress) {
                m_lastProgress = percent;
                m_view.SetProgress(percent);
            }
        }
        m_view.ProcessEvents();
        return !m_abort;
    };

    // Each pass fetches url; only a Redirect goes round again, with its target as the new url.
    for (int hop = 0;; ++hop) {
        const TransferResult r = m_http->Get(url.toUtf8(), localPath, progress);
        const QString currentLog = Esc(url);
        switch (r.kind) {
        case TransferResult::Complete:
            return true;
        case TransferResult::NoConnection: {
            // A refused certificate is told as one, not as a server that is down.
            const QString refusal = TlsRefusalText(QUrl(url).authority(), r.error);
            setStatus(refusal.isEmpty() ? QStringLiteral("连接服务器失败！") : refusal);
            Log(QStringLiteral("ERROR,DownLoadFile,SendRequest打开升级地址出错！URL=%1,%2")
                    .arg(currentLog, Esc(r.error)));
            return false;
        }
        case TransferResult::HttpError:
            setStatus(QStringLiteral("访问服务器失败！"));
            Log(QStringLiteral("ERROR,DownLoadFile,http服务器返回错误代码：%1！URL=%2")
                    .arg(r.status)
                    .arg(currentLog));
            return false;
        case TransferResult::Redirect: {
            Log(QStringLiteral("ERROR,DownLoadFile,HTTP重定向，代码：%1！URL=%2,new URL=%3")
                    .arg(r.status)
                    .arg(currentLog, Esc(r.headers)));
            if (r.location.isEmpty())
                return false;
            const QUrl next(r.location);
            // A relative Location parses with no scheme, so it is refused with the other schemes
            // that are neither http nor https.
            const QString scheme = next.scheme().toLower();
            // A hop from an https address to plain http is refused; going from http to https is
            // allowed.
            const bool downgrade = url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive) &&
                                   scheme == QLatin1String("http");
            if (hop + 1 > kMaxRedirects || downgrade ||
                (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
                IsRefusedHost(next.host())) {
                Log(QStringLiteral("ERROR,DownLoadFile,重定向未跟随！URL=%1").arg(Esc(r.location)));
                return false;
            }
            url = r.location;
            continue;
        }
        case TransferResult::NoLength:
            setStatus(QStringLiteral("访问服务器失败！"));
            Log(QStringLiteral("ERROR,DownLoadFile,获取文件长度失败！URL=%1").arg(currentLog));
            return false;
        case TransferResult::TooLarge:
            setStatus(QStringLiteral("访问服务器失败！"));
            Log(QStringLiteral("ERROR,DownLoadFile,文件长度超出上限！长度=%1,URL=%2")
                    .arg(r.length)
                    .arg(currentLog));
            return false;
        case TransferResult::CreateFailed:
            setStatus(QStringLiteral("创建临时文件失败！"));
            Log(QStringLiteral("ERROR,DownLoadFile,创建本地临时文件出错！file=%1！URL=%2")
                    .arg(Esc(localPath), currentLog));
            return false;
        case TransferResult::Incomplete:
        case TransferResult::Aborted:
            // Half a file is never left to be installed.
            ::unlink(QFile::encodeName(localPath).constData());
            if (r.kind == TransferResult::Aborted)
                Log(QStringLiteral("ERROR,DownLoadFile,下载已取消！URL=%1").arg(currentLog));
            else
                Log(QStringLiteral("ERROR,DownLoadFile,下载文件不完整！总长度=%1,实际下载长度=%2,URL=%3")
                        .arg(r.length)
                        .arg(r.received)
                        .arg(currentLog));
            return false;
        }
        // Reached only by a result kind that none of the cases covers.
        return false;
    }
}
