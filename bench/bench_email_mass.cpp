// Mass e-mail to 10,000 addresses (200 batches of 50) through the whole
// send (servers, the SMTP module on one kept connection, a pending record
// and its outcome per batch) to the tests' loopback SMTP server, against a
// bare libcurl loop sending the same 200 messages to the same server on one
// handle. The server offers STARTTLS, which the send insists on, and both
// sides encrypt; its certificate is its own, so neither checks it. Both wait
// for every message to arrive. The send should cost no more than 1.5 times
// the bare loop.
#include "bench/bench_database.h"
#include "bench/bench_main.h"
#include "channels/mail_sending.h"
#include "core/deployment.h"
#include "core/http.h"
#include "platform/ini.h"
#include "tests/support/smtp_peer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kAddresses = 10'000;

struct EmailFixture : DatabaseCopies {
    SmtpPeer peer;
    size_t delivered = 0; // messages the peer has reported so far
    std::vector<SmsRecipient> recipients;
    MailJob job;
    EmailFixture() {
        SmtpPeerOptions options;
        options.tlsFolder = dir.path();
        if (!peer.start(options))
            throw std::runtime_error(peer.error().toStdString());
        ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"),
                         QStringLiteral("AllowInvalidCertificates"), QStringLiteral("1"));
        ini::WriteString(ServerIniPath(), QStringLiteral("Deployment"), QStringLiteral("MailServer"),
                         QStringLiteral("127.0.0.1:%1").arg(peer.port()));
        for (int i = 0; i < kAddresses; ++i) {
            SmsRecipient r;
            r.number = QStringLiteral("kunde%1@rcpt.test").arg(i).toStdString();
            r.name = QStringLiteral("客户%1").arg(i % 1000);
            recipients.push_back(std::move(r));
        }
        job.account = QStringLiteral("SN-BENCH-01");
        job.importance = QStringLiteral("0");
        job.format = QStringLiteral("0");
        job.subject = QStringLiteral("新品发布会邀请");
        job.body = QStringLiteral("尊敬的客户：\n诚邀您参加本周六上午十点在会议中心举行的新品发布会。\n")
                       .repeated(8);
    }
};

// Made and ended inside main, while the application object lives: the
// peer is a process that application object runs.
std::unique_ptr<EmailFixture> g_fixture;
EmailFixture& Fixture() {
    if (!g_fixture)
        g_fixture = std::make_unique<EmailFixture>();
    return *g_fixture;
}

BareComparison g_comparison;

size_t ReadMessage(char* buffer, size_t size, size_t count, void* user) {
    auto* rest = static_cast<std::pair<const QByteArray*, qsizetype>*>(user);
    const qsizetype n = qMin(static_cast<qsizetype>(size * count), rest->first->size() - rest->second);
    std::memcpy(buffer, rest->first->constData() + rest->second, static_cast<size_t>(n));
    rest->second += n;
    return static_cast<size_t>(n);
}

// The same 200 messages on one handle: the module's message text, built
// beforehand, and one RCPT per address.
bool SendBare(sqlite3*) {
    auto& f = Fixture();
    MailSubmitModule builder;
    const QByteArray message = builder.BuildMessage(f.job);
    CURL* h = curl_easy_init();
    const std::string url = "smtp://127.0.0.1:" + std::to_string(f.peer.port());
    bool ok = true;
    for (int first = 0; first < kAddresses && ok; first += kMailBatchSize) {
        curl_slist* rcpt = nullptr;
        for (int i = first; i < first + kMailBatchSize; ++i)
            rcpt = curl_slist_append(rcpt, ("<" + f.recipients[static_cast<size_t>(i)].number + ">").c_str());
        std::pair<const QByteArray*, qsizetype> rest{&message, 0};
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_MAIL_FROM, "<SN-BENCH-01@127.0.0.1>");
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpt);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, ReadMessage);
        curl_easy_setopt(h, CURLOPT_READDATA, &rest);
        curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
        ok = curl_easy_perform(h) == CURLE_OK;
        curl_slist_free_all(rcpt);
    }
    curl_easy_cleanup(h);
    return ok;
}

bool SendWhole(sqlite3* db) {
    auto& f = Fixture();
    MailSendRequest request;
    request.job = f.job;
    request.recipients = f.recipients;
    MailSubmitModule module;
    const MailSendResult result = SendMailBatches(db, module, request);
    return result.sentBatches == kAddresses / kMailBatchSize;
}

// A run ends when every message of it has arrived.
void Run(benchmark::State& state, BareComparison::Side side, bool (*work)(sqlite3*)) {
    auto& f = Fixture();
    const auto whole = [&f, work](sqlite3* db) {
        bool ok = false;
        // The peer's report lines are read here meanwhile, so its output
        // never fills and stalls it.
        std::thread sender([&] { ok = work(db); });
        f.delivered += kAddresses / kMailBatchSize;
        const bool all = f.peer.messages(f.delivered, 300000).size() >= f.delivered;
        sender.join();
        return ok && all;
    };
    g_comparison.Time(state, f, side, {whole}, "addresses/s", kAddresses);
}

void BM_BareLibcurlLoop(benchmark::State& state) {
    Run(state, BareComparison::Baseline, SendBare);
}
void BM_EmailSend(benchmark::State& state) {
    Run(state, BareComparison::Program, SendWhole);
}

// The baseline runs first: the send reports itself against it.
BENCHMARK(BM_BareLibcurlLoop)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmailSend)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    CurlGlobalInit();
    {
        QCoreApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv))
            return 1;
        Fixture();
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        g_fixture.reset();
    }
    g_comparison.Print("E-mail send/bare libcurl", "1.5");
    return 0;
}
