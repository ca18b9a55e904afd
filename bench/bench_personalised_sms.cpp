// Personalised SMS on a database of 1,000,000 generated contacts, with
// 100,000 (number, perNO) pairs and a template over "姓名", "性别" and a user
// field:
// - the edited road: rows made from the contacts (one prepared statement per
//   contact), then submitted in batches of 500 through the submission (pending
//   records, an in-process sender answering at once on its worker, the
//   outcome, the send-record lines), against a bare prepared SELECT by perNO
//   and QString::replace per row followed by bare prepared inserts of the same
//   rows, one transaction per batch (target <= 2x);
// - the import: a 100,000-line GBK CSV read into rows, against fread, memchr
//   splitting and enc::FromGbk of every line (target <= 3x).
// It also reports the resident size with 100,000 rows made.
//
// Run: build-release/bench/bench_personalised_sms
#include "bench/bench_database.h"
#include "bench/bench_main.h"
#include "core/database.h"
#include "core/helpers.h"
#include "core/sql.h"
#include "platform/encoding.h"
#include "sms/per_msg_rows.h"
#include "sms/per_msg_submission.h"
#include "tests/support/contact_generator.h"

#include <QEventLoop>
#include <QFile>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kContacts = 1'000'000;
constexpr int kRows = 100'000;
// One batch size for the bare transactions and the submission's request, so 100,000 rows make 200
// batches on both sides.
constexpr int kBatch = 500;

// Three placeholders; EditedBare replaces the same three tokens by hand.
const char kTemplate[] =
    "<%姓名%><%性别%>，您好！您的会员号<%自定义文本1%>，本周六上午十点在会议室开会，请准时参加。";

// Answers every call at once with 0 and Answered, so neither side's time includes real sending.
class AtOnceSender : public GxmtSender {
public:
    GxmtAnswer Send(const GxmtCall&) override { return {0, CallOutcome::Answered}; }
};

// Reads the VmRSS line of /proc/self/status; strtol skips the spaces after the colon and stops at
// the unit, giving kilobytes. Returns -1 when the file or the line is missing.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

struct Fixture : DatabaseCopies {
    std::vector<PerMsgRecipient> recipients;
    QString csvPath;
    // Puts 1,000,000 contacts into the template database that every fresh copy is made from, then
    // picks the recipients and writes the CSV.
    Fixture() : DatabaseCopies() {
        sqlite3* db = OpenConnection(templatePath);
        if (!db)
            throw std::runtime_error("cannot open the template");
        const GeneratedContacts contacts = GenerateContacts(kContacts, 1, db);
        // Gives each contact its own user field for the third placeholder; perNO 42, for example,
        // gets VIP42.
        ExecSql(nullptr, db, "UPDATE ContactList SET txtDef1='VIP'||perNO");
        CloseConnection(db);
        Rng rng{7};
        std::string csv = "手机,姓名,金额,备注\r\n";
        for (int i = 0; i < kRows; ++i) {
            // Contacts are drawn with repeats; a recipient's perNO is firstPerNo + c, the same
            // index its number comes from.
            const int c = static_cast<int>(rng.below(kContacts));
            recipients.push_back({GeneratedNumber(c), contacts.firstPerNo + c, {}});
            // Each CSV line is number, name, an amount ending in .0 and a remark, ended by CRLF;
            // the whole text is converted to GBK when written.
            csv += GeneratedNumber(c).toStdString() + "," + GeneratedName(c).toStdString() + "," +
                   std::to_string(rng.below(10000)) + ".0,第" + std::to_string(i) + "位客户\r\n";
        }
        csvPath = dir.path() + QStringLiteral("/rows.csv");
        QFile file(csvPath);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QByteArray::fromStdString(enc::ToGbk(QString::fromStdString(csv)))) < 0)
            throw std::runtime_error("cannot write the CSV");
        g_sysSettings.assign(10, SYSSETTING{});
    }
};

Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

BareComparison g_edited;
double g_importSeconds[2] = {0, 0}; // bare, reader
// Both stay -1 until MeasureRows reads them; main prints the sizes only when g_rowsKb is positive.
long g_beforeKb = -1;
long g_rowsKb = -1;

// The resident size before and with 100,000 rows made on the edited road.
void MeasureRows() {
    auto& f = TheFixture();
    // Opens the template itself, not a copy; the size is read before any row is made.
    sqlite3* db = OpenConnection(f.templatePath);
    g_beforeKb = ResidentKb();
    {
        VIRTUAL_LIST_PERMSG rows;
        PerMsgComposerRows maker(rows, db, QString::fromUtf8(kTemplate), f.recipients, true);
        if (maker.Open())
            while (maker.Step(2000)) {
            }
        // Read while the rows and their maker are still alive; the end of the block then frees
        // them.
        g_rowsKb = ResidentKb();
    }
    CloseConnection(db);
}

// ---- edited road

bool EditedBare(sqlite3* db, const std::vector<PerMsgRecipient>& recipients) {
    SqlStatement select(db, "SELECT name,sex,txtDef1 FROM ContactList WHERE perNO=?1 LIMIT 1");
    std::vector<std::pair<QString, QString>> rows;
    rows.reserve(recipients.size());
    const QString templ = QString::fromUtf8(kTemplate);
    for (const PerMsgRecipient& r : recipients) {
        // Reset before binding, because the statement is reused for every recipient.
        select.reset();
        select.bind(1, static_cast<int64_t>(r.contactId));
        QString text = templ;
        // With no contact for the perNO, the template stays unreplaced.
        if (select.step() == SQLITE_ROW) {
            text.replace(QStringLiteral("<%姓名%>"), select.qtext(0));
            text.replace(QStringLiteral("<%性别%>"),
                         select.qtext(1) == QStringLiteral("男") ? QStringLiteral("先生") : select.qtext(1));
            text.replace(QStringLiteral("<%自定义文本1%>"), select.qtext(2));
        }
        rows.emplace_back(r.number, std::move(text));
    }
    // Reserves one sendID per row: row i gets first + i in both tables.
    const int64_t first = AllocateId(db, "sendInfo", "sendID", static_cast<int64_t>(rows.size()));
    SqlStatement info(
        db,
        "INSERT INTO sendInfo (content,submitTime,timingTime,sendID,isFail,count) VALUES(?1,?2,'',?3,0,1)");
    SqlStatement nums(db, "INSERT INTO sendNums (sendID,numOrMailAddr,rrid) VALUES(?1,?2,?3)");
    bool ok = true;
    // 200 transactions of 500 rows; the loop stops at the first failure and returns false.
    for (size_t b = 0; b < rows.size() && ok; b += kBatch) {
        ok = ExecSql(nullptr, db, "BEGIN IMMEDIATE") == SQLITE_OK;
        for (size_t i = b; i < std::min(rows.size(), b + kBatch) && ok; ++i) {
            info.reset();
            info.bind(1, rows[i].second)
                .bind(2, "2026-03-05 10:20:30")
                .bind(3, first + static_cast<int64_t>(i));
            nums.reset();
            nums.bind(1, first + static_cast<int64_t>(i)).bind(2, rows[i].first).bind(3, std::to_string(i));
            // The && skips the sendNums insert when the sendInfo insert failed.
            ok = info.exec() == SQLITE_OK && nums.exec() == SQLITE_OK;
        }
        ok = ok && ExecSql(nullptr, db, "COMMIT") == SQLITE_OK;
    }
    return ok;
}

// Making the rows falls inside the timed run, just as the bare side's SELECT and replace do.
bool EditedRoad(sqlite3* db, const std::vector<PerMsgRecipient>& recipients) {
    VIRTUAL_LIST_PERMSG rows;
    PerMsgComposerRows maker(rows, db, QString::fromUtf8(kTemplate), recipients, true);
    if (!maker.Open())
        return false;
    while (maker.Step(2000)) {
    }
    PerMsgSubmission submission(std::make_unique<AtOnceSender>());
    submission.SetDatabases(db, nullptr);
    PerMsgSubmitRequest request;
    request.rows = &rows;
    request.road = PerMsgRoad::Edited;
    request.batchSize = kBatch;
    // Blocks in a local event loop until the submission's finished signal carries the result.
    QEventLoop loop;
    PerMsgSubmitResult result;
    QObject::connect(&submission, &PerMsgSubmission::finished, [&](const PerMsgSubmitResult& r) {
        result = r;
        loop.quit();
    });
    // A failed start returns before exec, so the loop is not entered.
    if (!submission.Start(request))
        return false;
    loop.exec();
    return result.allSent() && result.sentCount == kRows;
}

void RunEdited(benchmark::State& state, BareComparison::Side side,
               bool (*work)(sqlite3*, const std::vector<PerMsgRecipient>&)) {
    g_edited.Time(state, TheFixture(), side,
                  {[work](sqlite3* db) { return work(db, TheFixture().recipients); }}, "rows/s", kRows);
}

void BM_EditedBare(benchmark::State& state) {
    RunEdited(state, BareComparison::Baseline, EditedBare);
}
void BM_EditedRoad(benchmark::State& state) {
    RunEdited(state, BareComparison::Program, EditedRoad);
}

// ---- import

size_t ImportBare() {
    // Reads 1 MiB blocks; carry holds the unfinished tail of a line across block ends.
    std::FILE* file = std::fopen(QFile::encodeName(TheFixture().csvPath).constData(), "rb");
    if (!file)
        return 0;
    std::vector<char> block(1 << 20);
    std::string carry;
    size_t lines = 0;
    QStringList fields;
    size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
        carry.append(block.data(), got);
        size_t from = 0;
        for (const char* nl;
             (nl = static_cast<const char*>(std::memchr(carry.data() + from, '\n', carry.size() - from)));) {
            const size_t end = static_cast<size_t>(nl - carry.data());
            // The line stops before '\n' but keeps the '\r' of CRLF, which stays in the last
            // field.
            const QString line = enc::FromGbk(std::string_view(carry.data() + from, end - from));
            fields = line.split(QLatin1Char(','));
            // Counts only lines with more than one field; 100,001 such lines less the header give
            // 100,000.
            lines += fields.size() > 1 ? 1 : 0;
            from = end + 1;
        }
        // Drops the lines already consumed, leaving any partial line for the next block.
        carry.erase(0, from);
    }
    std::fclose(file);
    return lines - 1; // the header
}

size_t ImportReader() {
    VIRTUAL_LIST_PERMSG rows;
    PERMSG_IMPORT_PARAM param;
    param.filePath = TheFixture().csvPath;
    param.numberColumn = 1;
    PerMsgImportReader reader(rows, param, QStringLiteral("<%1姓名%>您好，您的积分<%2金额%>分（<%3备注%>）"));
    if (reader.Open() != PerMsgImportReader::OpenResult::Ok)
        return 0;
    while (reader.Step(5000)) {
    }
    // The count of rows the reader made, which BM_ImportReader compares with kRows.
    return static_cast<size_t>(rows.GetCount());
}

void BM_ImportBare(benchmark::State& state) {
    // Keeps the mean for main; a wrong line count skips the benchmark with an error.
    g_importSeconds[0] = TimeIterations(state, ImportBare, [&](size_t n) {
        if (n != kRows)
            state.SkipWithError("wrong line count");
    });
}
void BM_ImportReader(benchmark::State& state) {
    g_importSeconds[1] = TimeIterations(state, ImportReader, [&](size_t n) {
        if (n != kRows)
            state.SkipWithError("wrong row count");
    });
}

// Each baseline runs before its case.
BENCHMARK(BM_EditedBare)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditedRoad)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportBare)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportReader)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // MeasureRows builds the fixture on its first call and measures the resident size before any
    // benchmark runs.
    if (!RunBenchmarks(argc, argv, [] { MeasureRows(); }))
        return 1;
    g_edited.Print("edited road/bare", "2");
    // Printed only when both import means are above zero.
    if (g_importSeconds[0] > 0 && g_importSeconds[1] > 0)
        std::printf("import/bare: %.1f ms / %.1f ms = %.2fx (target <= 3x)\n", g_importSeconds[1] * 1e3,
                    g_importSeconds[0] * 1e3, g_importSeconds[1] / g_importSeconds[0]);
    if (g_rowsKb > 0)
        std::printf("resident size with %d rows: %ld KiB (%ld KiB before them, %ld KiB for the rows)\n",
                    kRows, g_rowsKb, g_beforeKb, g_rowsKb - g_beforeKb);
    return 0;
}
