// The .mms file: its layout byte for byte, loading files built here byte by
// byte, hostile files refused before anything is written, and a seeded
// mutation run over valid files.
#include "channels/mms_file.h"

#include "platform/encoding.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/test_helpers.h"
#include <random>
#include <set>

namespace {

// Encodes v as four little-endian bytes, lowest first, which is how every length field in the file
// is stored; U32(1004) gives EC 03 00 00.
QByteArray U32(quint32 v) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
}

// Gives the raw UTF-16 code units of text in host byte order, two bytes per QChar, with no
// terminator and no byte-order mark, so "ab" becomes four bytes.
QByteArray Utf16(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// One frame as stored: lengths, then the parts.
QByteArray Frame(const QByteArray& picture, const QByteArray& sound, const QString& text) {
    // T counts bytes, not characters: the text is converted first, so its length field is twice
    // the character count.
    const QByteArray t = Utf16(text);
    return U32(static_cast<quint32>(picture.size())) + U32(static_cast<quint32>(sound.size())) +
           U32(static_cast<quint32>(t.size())) + picture + sound + t;
}

// A short tagged title (below 255 characters).
QByteArray ShortTitle(const QString& title) {
    // The 0xFF 0xFE 0xFF tag marks a UTF-16 title. The single count byte holds characters, so
    // char(title.size()) would wrap at 255; TitleLengthTiersRoundTrip covers the longer forms.
    return QByteArray("\xFF\xFE\xFF", 3) + char(title.size()) + Utf16(title);
}

// A deterministic filler that is not constant: byte i is seed + 7*i wrapped to a char. Parts built
// with different seeds differ, and a misplaced byte shows in the hex comparison.
QByteArray Bytes(int n, char seed) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>(seed + i * 7);
    return b;
}

// Returns an empty array when the file cannot be opened, so a missing output fails the comparison
// instead of stopping the test.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under `root`, relative, sorted.
QStringList FilesUnder(const QString& root) {
    QStringList files;
    // Hidden and System are included so a leftover temporary whose name starts with a dot still
    // shows. Paths are made relative to root and sorted, so lists compare equal whatever order the
    // iterator walks.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Each test gets a fresh temporary directory, which is removed when the fixture is destroyed; all
// inputs, outputs and the part folder live inside it.
class MmsArchive : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // This is the folder ImportMms is told to write part files into. The fixture does not create
    // it, and FilesUnder on a folder that is not there lists nothing.
    QString mms() const { return m_dir.filePath(QStringLiteral("MMS")); }
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
    // returning void, and the path is returned even if the write failed. Opening WriteOnly
    // truncates, so the same name can be rewritten on each pass of a loop.
    QString write(const QString& name, const QByteArray& bytes) const {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }
    QTemporaryDir m_dir;
};

// The four frames cover each kind of frame: text only, picture only, picture plus sound plus text,
// and a picture path that does not exist, which the export writes as a frame of three zero
// lengths.
TEST_F(MmsArchive, ExportWritesTheLayoutByteForByte) {
    const QByteArray picture = Bytes(1000, 3);
    const QByteArray sound = Bytes(37, 9);
    const QString pic = write(QStringLiteral("a.jpg"), picture);
    const QString snd = write(QStringLiteral("b.amr"), sound);
    const std::vector<MMSCONTENT> frames = {
        {QStringLiteral("5"), QString(), QString(), Q("只有文字")},             // text only
        {QString(), pic, QString(), QString()},                                 // picture only
        {QString(), pic, snd, QStringLiteral("x")},                             // all three
        {QString(), path(QStringLiteral("missing.jpg")), QString(), QString()}, // left out: P 0
    };
    ASSERT_TRUE(ExportMms(path(QStringLiteral("out.mms")), Q("主题"), frames));

    // Picture and sound parts are stored as their 4-byte extension followed by the file's bytes,
    // so the expected parts are built as ".jpg" + picture and ".amr" + sound.
    const QByteArray expected =
        ShortTitle(Q("主题")) + Frame({}, {}, Q("只有文字")) + Frame(".jpg" + picture, {}, QString()) +
        Frame(".jpg" + picture, ".amr" + sound, QStringLiteral("x")) + Frame({}, {}, QString());
    const QByteArray actual = ReadAll(path(QStringLiteral("out.mms")));
    EXPECT_EQ(actual.toHex(), expected.toHex());
    // The second frame's P is the file size plus the 4 extension bytes.
    const int second = ShortTitle(Q("主题")).size() + Frame({}, {}, Q("只有文字")).size();
    EXPECT_EQ(actual.mid(second, 4), U32(1004));
    // Twelve bytes past P, after P, S and T, the picture part begins with its extension.
    EXPECT_EQ(actual.mid(second + 12, 4), QByteArray(".jpg"));
    // No temporary file is left beside the export.
    EXPECT_EQ(FilesUnder(m_dir.path()), (QStringList{"a.jpg", "b.amr", "out.mms"}));
}

// Each case gives a character count and the length bytes expected after the tag. Up to 254
// characters take one byte; at 255 an 0xFF escape is followed by a 16-bit little-endian count (300
// is 2C 01). 65533 still fits that form, while 65534 takes 0xFF 0xFF 0xFF and a 32-bit count
// (70000 is 0x00011170, stored 70 11 01 00).
TEST_F(MmsArchive, TitleLengthTiersRoundTrip) {
    struct Case {
        int characters;
        QByteArray prefix; // after 0xFF 0xFE 0xFF
    };
    const Case cases[] = {
        {0, QByteArray("\x00", 1)},
        {254, QByteArray("\xFE", 1)},
        {255, QByteArray("\xFF\xFF\x00", 3)},
        {300, QByteArray("\xFF\x2C\x01", 3)},
        {65533, QByteArray("\xFF\xFD\xFF", 3)},
        {65534, QByteArray("\xFF\xFF\xFF\xFE\xFF\x00\x00", 7)},
        {70000, QByteArray("\xFF\xFF\xFF\x70\x11\x01\x00", 7)},
    };
    for (const Case& c : cases) {
        QString title;
        for (int i = 0; i < c.characters; ++i)
            title += QChar(i % 2 ? u'题' : u'a');
        const QByteArray bytes = MmsTitleBytes(title);
        EXPECT_EQ(bytes.left(3 + c.prefix.size()).toHex(), (QByteArray("\xFF\xFE\xFF", 3) + c.prefix).toHex())
            << c.characters;
        // The title holds the tag, the length prefix and two bytes per character, and nothing
        // else; the 70000-character case is 3 + 7 + 140000 bytes.
        EXPECT_EQ(bytes.size(), 3 + c.prefix.size() + 2 * c.characters) << c.characters;

        // A file built byte by byte with one text frame loads the title back.
        const QString file = write(QStringLiteral("t.mms"), bytes + Frame({}, {}, QStringLiteral("t")));
        QString loadedTitle;
        std::vector<MMSCONTENT> frames;
        ASSERT_TRUE(ImportMms(file, &loadedTitle, &frames, mms())) << c.characters;
        EXPECT_EQ(loadedTitle, title) << c.characters;
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].text, QStringLiteral("t"));
    }
}

// Without the tag, the title is a count of bytes in code page 936 (GBK) followed by those bytes.
// The first case uses a one-byte count; the second uses 0xFF and then a 16-bit little-endian count
// (320 is 40 01).
TEST_F(MmsArchive, UntaggedTitlesReadAsCodePage936) {
    const std::string gbk = enc::ToGbk(Q("彩信模板"));
    const QByteArray text(gbk.data(), static_cast<int>(gbk.size()));
    const QByteArray longText = text.repeated(40); // 320 bytes: the word tier
    struct Case {
        QByteArray head;
        QString title;
    };
    const Case cases[] = {
        {char(text.size()) + text, Q("彩信模板")},
        {QByteArray("\xFF", 1) + char(longText.size() & 0xFF) + char(longText.size() >> 8) + longText,
         Q("彩信模板").repeated(40)},
    };
    for (const Case& c : cases) {
        const QString file = write(QStringLiteral("u.mms"), c.head + Frame({}, {}, QStringLiteral("t")));
        QString title;
        std::vector<MMSCONTENT> frames;
        ASSERT_TRUE(ImportMms(file, &title, &frames, mms()));
        EXPECT_EQ(title, c.title);
    }
}

// Ten frames with pictures plus one sound make 11 part files per import. Loading the same file
// twice must give two disjoint sets, with each part byte-identical to the bytes stored for it.
TEST_F(MmsArchive, LoadingWritesEachPartOnceUnderMms) {
    const QByteArray picture = Bytes(5000, 1), sound = Bytes(300, 2);
    QByteArray file = ShortTitle(QStringLiteral("t"));
    for (int i = 0; i < 10; ++i)
        file += Frame(".jpg" + picture, i == 9 ? ".mid" + sound : QByteArray(), QStringLiteral("f%1").arg(i));
    const QString source = write(QStringLiteral("ten.mms"), file);

    std::vector<MMSCONTENT> first, second;
    QString title;
    ASSERT_TRUE(ImportMms(source, &title, &first, mms()));
    ASSERT_TRUE(ImportMms(source, &title, &second, mms()));
    ASSERT_EQ(first.size(), 10u);
    ASSERT_EQ(second.size(), 10u);
    std::set<QString> names;
    for (const auto* frames : {&first, &second}) {
        for (size_t i = 0; i < frames->size(); ++i) {
            const MMSCONTENT& f = (*frames)[i];
            // Each part sits directly in MMS and keeps the extension that was stored in front of
            // its bytes.
            EXPECT_EQ(QFileInfo(f.picturePath).absolutePath(), QFileInfo(mms()).absoluteFilePath());
            EXPECT_TRUE(f.picturePath.endsWith(QLatin1String(".jpg")));
            EXPECT_EQ(ReadAll(f.picturePath), picture);
            EXPECT_EQ(f.text, QStringLiteral("f%1").arg(i));
            names.insert(f.picturePath);
            if (i == 9) {
                EXPECT_TRUE(f.soundPath.endsWith(QLatin1String(".mid")));
                EXPECT_EQ(ReadAll(f.soundPath), sound);
                names.insert(f.soundPath);
            } else {
                EXPECT_TRUE(f.soundPath.isEmpty());
            }
        }
    }
    // Two imports, two sets of 11 files, no name shared, nothing else there.
    EXPECT_EQ(names.size(), 22u);
    // Exactly 22 files shows that the imports wrote nothing beside the parts.
    EXPECT_EQ(FilesUnder(mms()).size(), 22);

    // And an export of what was loaded gives the same file again.
    ASSERT_TRUE(ExportMms(path(QStringLiteral("again.mms")), title, first));
    // The export reads back the loaded part files and their extensions and reproduces the source
    // bytes exactly, title included.
    EXPECT_EQ(ReadAll(path(QStringLiteral("again.mms"))), file);
}

// A file needs at least one frame. Four bytes of P with nothing after them are taken as the end of
// the file, whatever their value, rather than as a truncated frame.
TEST_F(MmsArchive, TitleOnlyAndEndsAfterPictureLength) {
    const QByteArray title = ShortTitle(QStringLiteral("t"));
    const QByteArray one = Frame({}, {}, QStringLiteral("one"));
    struct Case {
        const char* name;
        QByteArray bytes;
        int frames; // -1: refused (no frame)
    };
    const Case cases[] = {
        {"title only", title, -1},
        {"ends after P", title + one + U32(1004), 1},
        {"ends after a zero P", title + one + U32(0), 1},
    };
    for (const Case& c : cases) {
        const QString file = write(QStringLiteral("c.mms"), c.bytes);
        QString loadedTitle = QStringLiteral("before");
        // Starting with two frames lets a refusal be told apart: a refusal must leave both, while
        // a load replaces them with what was read.
        std::vector<MMSCONTENT> frames(2);
        const bool ok = ImportMms(file, &loadedTitle, &frames, mms());
        if (c.frames < 0) {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_EQ(loadedTitle, QStringLiteral("before")) << c.name;
            EXPECT_EQ(frames.size(), 2u) << c.name;
        } else {
            ASSERT_TRUE(ok) << c.name;
            EXPECT_EQ(static_cast<int>(frames.size()), c.frames) << c.name;
            EXPECT_EQ(frames[0].text, QStringLiteral("one"));
        }
    }
    // A missing file fails even when the title and frame outputs are null.
    EXPECT_FALSE(ImportMms(path(QStringLiteral("nothing-here.mms")), nullptr, nullptr, mms()));
}

// Every case has a valid title and a valid first frame with a picture, so the loader could already
// have written one part before it meets the fault. An empty MMS afterwards shows the whole file is
// checked before any part is written.
TEST_F(MmsArchive, HostileFilesAreRefusedBeforeAnythingIsWritten) {
    const QByteArray title = ShortTitle(QStringLiteral("t"));
    // A valid first frame with a picture: a refused file must not leave it.
    const QByteArray good = Frame(".jpg" + Bytes(100, 4), {}, QStringLiteral("ok"));
    QByteArray twentyOne = title;
    for (int i = 0; i < 21; ++i)
        twentyOne += Frame({}, {}, QStringLiteral("f"));
    QByteArray twenty = title;
    for (int i = 0; i < 20; ++i)
        twenty += Frame({}, {}, QStringLiteral("f"));

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // "lengths summing past the end" asks for 8 + 8 + 2 = 18 bytes where only 16 follow. "odd T"
    // gives 3 bytes, which is not whole UTF-16 units. "title longer than the file" counts 0x40 =
    // 64 characters (128 bytes) where 4 bytes are present. A 21st frame goes past the 20 frames
    // that the end of this test shows are accepted.
    const Case cases[] = {
        {"P beyond the file", title + good + U32(5000) + U32(0) + U32(0) + ".jpg" + Bytes(10, 1)},
        {"S beyond the file", title + good + U32(0) + U32(900) + U32(0) + ".amr"},
        {"T beyond the file", title + good + U32(0) + U32(0) + U32(40) + Utf16(QStringLiteral("ab"))},
        {"lengths summing past the end", title + good + U32(8) + U32(8) + U32(2) + ".jpgAAAA.amrBBBB"},
        {"huge P", title + good + U32(0xFFFFFFFFu) + U32(0) + U32(0)},
        {"odd T", title + good + U32(0) + U32(0) + U32(3) + "abc"},
        {"a 21st frame", twentyOne},
        {"extension with a slash", title + good + Frame("/../x" + Bytes(5, 1), {}, QString())},
        {"extension with a NUL", title + good + Frame(QByteArray("j\0pg", 4) + Bytes(5, 1), {}, QString())},
        {"extension with a blank", title + good + Frame(" jpg" + Bytes(5, 1), {}, QString())},
        {"sound extension not ASCII", title + good + Frame({}, "\xE5\x9B\xBEg" + Bytes(5, 1), QString())},
        {"part shorter than its extension", title + good + Frame(".jp", {}, QString())},
        {"2 bytes after a frame", title + good + QByteArray("\x01\x02", 2)},
        {"P and S only", title + good + U32(0) + U32(0)},
        {"title longer than the file", QByteArray("\xFF\xFE\xFF\x40", 4) + Utf16(QStringLiteral("ab"))},
        {"odd bytes of a UTF-16 title", QByteArray("\xFF\xFE\xFF\x02", 4) + "abc"},
        {"two UTF-16 markers",
         QByteArray("\xFF\xFE\xFF\xFF\xFE\xFF\x01", 7) + Utf16(QStringLiteral("a")) + good},
        {"64-bit title length", QByteArray("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10) + good},
        {"empty file", QByteArray()},
    };
    for (const Case& c : cases) {
        const QString file = write(QStringLiteral("h.mms"), c.bytes);
        QString loadedTitle = QStringLiteral("before");
        // The outputs carry a sentinel title and one "kept" frame, to show that a refused file
        // changes neither.
        std::vector<MMSCONTENT> frames(1,
                                       MMSCONTENT{QString(), QString(), QString(), QStringLiteral("kept")});
        EXPECT_FALSE(ImportMms(file, &loadedTitle, &frames, mms())) << c.name;
        EXPECT_EQ(loadedTitle, QStringLiteral("before")) << c.name;
        ASSERT_EQ(frames.size(), 1u) << c.name;
        EXPECT_EQ(frames[0].text, QStringLiteral("kept")) << c.name;
        EXPECT_TRUE(FilesUnder(mms()).isEmpty()) << c.name;
    }
    // Twenty frames are the most, and are taken.
    std::vector<MMSCONTENT> frames;
    // The same layout with exactly 20 frames loads, and a null title output is accepted.
    ASSERT_TRUE(ImportMms(write(QStringLiteral("20.mms"), twenty), nullptr, &frames, mms()));
    EXPECT_EQ(frames.size(), 20u);
}

// The file is one byte over kMmsMaxFileBytes but holds a valid title and frame at its start, so
// only its size can cause the refusal.
TEST_F(MmsArchive, FileOverOneGibibyteIsRefusedUnread) {
    const QString file = path(QStringLiteral("big.mms"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ShortTitle(QStringLiteral("t")) + Frame({}, {}, QStringLiteral("x")));
        ASSERT_TRUE(f.resize(kMmsMaxFileBytes + 1)); // sparse: nothing is really stored
    }
    std::vector<MMSCONTENT> frames;
    EXPECT_FALSE(ImportMms(file, nullptr, &frames, mms()));
    EXPECT_TRUE(frames.empty());
}

// A plain file named MMS stands where the part folder should be. The first frame is text only and
// the second needs a picture part, so the failure comes partway through the file and must still
// leave the frame list empty.
TEST_F(MmsArchive, PartsThatCannotBeWrittenLeaveNothing) {
    // The part folder's place is taken by a file: no part can be written.
    write(QStringLiteral("MMS"), "not a folder");
    const QString file =
        write(QStringLiteral("p.mms"), ShortTitle(QStringLiteral("t")) + Frame({}, {}, QStringLiteral("a")) +
                                           Frame(".jpg" + Bytes(10, 1), {}, QString()));
    std::vector<MMSCONTENT> frames;
    EXPECT_FALSE(ImportMms(file, nullptr, &frames, mms()));
    EXPECT_TRUE(frames.empty());
    // An export to a folder that does not exist fails and creates nothing.
    EXPECT_FALSE(ExportMms(path(QStringLiteral("no/such/x.mms")), QStringLiteral("t"), frames));
    // Not even the first missing folder level is created.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("no"))));
}

// The copy is reported from its first chunk to the whole of the parts, and
// a stop asked for at any point fails the call and leaves nothing behind: no
// .mms file, no temporary beside it, no part file.
TEST_F(MmsArchive, ProgressReachesTheWholeAndAStopLeavesNothing) {
    // Parts of several copy chunks each, so a copy reports more than once.
    const QByteArray picture = Bytes(3 * 1024 * 1024 + 5, 3);
    const QByteArray sound = Bytes(2 * 1024 * 1024, 9);
    const QString pic = write(QStringLiteral("a.jpg"), picture);
    const QString snd = write(QStringLiteral("b.amr"), sound);
    const std::vector<MMSCONTENT> frames = {{QString(), pic, snd, QStringLiteral("x")},
                                            {QString(), pic, QString(), QStringLiteral("y")}};
    // The picture is used by both frames, so it is copied twice: whole = 2 × (3 MiB + 5) + 2 MiB.
    const qint64 whole = 2 * picture.size() + sound.size();
    using Reports = std::vector<std::pair<qint64, qint64>>;
    // Every report carries the same total, done rises strictly from above zero, and the last
    // report equals the total. At least three reports are expected, since these parts span several
    // copy chunks.
    const auto checkReports = [whole](const Reports& reports) {
        ASSERT_GE(reports.size(), 3u);
        for (size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].second, whole) << i;
            EXPECT_GT(reports[i].first, i ? reports[i - 1].first : 0) << i;
        }
        EXPECT_EQ(reports.back().first, whole);
    };

    const QString plain = path(QStringLiteral("plain.mms"));
    // A plain export without a callback gives the reference bytes for the watched one.
    ASSERT_TRUE(ExportMms(plain, Q("主题"), frames));
    Reports exported;
    ASSERT_TRUE(
        ExportMms(path(QStringLiteral("watched.mms")), Q("主题"), frames, [&](qint64 done, qint64 total) {
            exported.emplace_back(done, total);
            return true;
        }));
    EXPECT_EQ(ReadAll(path(QStringLiteral("watched.mms"))), ReadAll(plain)) << "the same bytes either way";
    checkReports(exported);

    Reports imported;
    std::vector<MMSCONTENT> loaded;
    QString title;
    ASSERT_TRUE(ImportMms(plain, &title, &loaded, mms(), [&](qint64 done, qint64 total) {
        imported.emplace_back(done, total);
        return true;
    }));
    checkReports(imported);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(ReadAll(loaded[0].soundPath), sound);
    EXPECT_EQ(ReadAll(loaded[1].picturePath), picture);

    // The snapshot is taken after the successful import, so it includes those parts; each stopped
    // run must add nothing to it.
    const QStringList before = FilesUnder(m_dir.path());
    // Stops at the first report, one in the middle and the last one. stopAt = 1 makes the very
    // first callback return false, and exported.size() lets every report but the last succeed.
    for (const size_t stopAt : {size_t(1), exported.size() / 2, exported.size()}) {
        SCOPED_TRACE(stopAt);
        size_t calls = 0;
        // Returns true for the first stopAt - 1 calls and false on call number stopAt; calls then
        // shows how many reports were made.
        const auto stop = [&](qint64, qint64) { return ++calls < stopAt; };
        EXPECT_FALSE(ExportMms(path(QStringLiteral("stopped.mms")), Q("主题"), frames, stop));
        EXPECT_EQ(calls, stopAt) << "nothing more is copied after the stop";
        // Reset so that the import's stop falls on the same report number as the export's.
        calls = 0;
        std::vector<MMSCONTENT> none;
        QString noTitle = QStringLiteral("kept");
        EXPECT_FALSE(ImportMms(plain, &noTitle, &none, mms(), stop));
        EXPECT_TRUE(none.empty());
        EXPECT_EQ(noTitle, "kept");
        EXPECT_EQ(FilesUnder(m_dir.path()), before);
    }
}

// Mutations of valid files never crash the loader, and whatever it writes is
// a part file under MMS/, complete and named by a unique id and extension.
TEST_F(MmsArchive, SeededMutationsNeverWriteOutsideTheFolder) {
    // The valid inputs come from ExportMms itself, so before mutation each holds a layout the
    // loader accepts.
    const QString pic = write(QStringLiteral("src.jpg"), Bytes(700, 5));
    const QString snd = write(QStringLiteral("src.amr"), Bytes(90, 6));
    std::vector<QByteArray> valid;
    const std::vector<std::vector<MMSCONTENT>> sets = {
        {{QString(), pic, snd, QStringLiteral("hello")}},
        {{QString(), QString(), QString(), Q("文字")}, {QString(), pic, QString(), QString()}},
        {{QString(), QString(), snd, QString()},
         {QString(), pic, snd, QStringLiteral("x")},
         {QString(), QString(), QString(), QStringLiteral("last")}},
    };
    for (size_t i = 0; i < sets.size(); ++i) {
        const QString out = path(QStringLiteral("valid%1.mms").arg(i));
        ASSERT_TRUE(ExportMms(out, QStringLiteral("title %1").arg(i), sets[i]));
        valid.push_back(ReadAll(out));
    }
    // Snapshot of everything in the directory before the rounds; apart from MMS/ and work.mms, the
    // loop must leave it unchanged.
    const QStringList before = FilesUnder(m_dir.path());

    // A fixed seed makes the 2000 rounds the same on every run, so a failing round number can be
    // replayed.
    std::mt19937 random(20260311);
    const QString work = path(QStringLiteral("work.mms"));
    int loaded = 0;
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes = valid[random() % valid.size()];
        // Each round makes one to four edits. A cut at offset 0 empties the file and ends the
        // edits early.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
            // at stays below the current size, which changes with each edit.
            const int at = static_cast<int>(random() % static_cast<unsigned>(bytes.size()));
            switch (random() % 5) {
            case 0: // one byte changed
                bytes[at] = static_cast<char>(random());
                break;
            case 1: // cut short
                bytes.truncate(at);
                break;
            case 2: // bytes inserted
                bytes.insert(at, Bytes(1 + static_cast<int>(random() % 8), static_cast<char>(random())));
                break;
            case 3: // a length field made large
                // The replaced span is cut to the bytes left, so near the end 1 to 3 bytes are
                // replaced by 4 and the file grows.
                bytes.replace(at, std::min<int>(4, static_cast<int>(bytes.size()) - at),
                              U32(static_cast<quint32>(random())));
                break;
            default: // a byte of an extension made "/"
                bytes[at] = '/';
                break;
            }
        }
        QFile::remove(work);
        write(QStringLiteral("work.mms"), bytes);
        // Taken each round. Successful rounds delete their parts below, so this is normally empty,
        // but the comparison holds either way.
        const QStringList partsBefore = FilesUnder(mms());
        QString title;
        std::vector<MMSCONTENT> frames;
        if (ImportMms(work, &title, &frames, mms())) {
            ++loaded;
            for (const MMSCONTENT& f : frames)
                for (const QString& p : {f.picturePath, f.soundPath})
                    if (!p.isEmpty()) {
                        EXPECT_EQ(QFileInfo(p).absolutePath(), QFileInfo(mms()).absoluteFilePath()) << round;
                        EXPECT_TRUE(QFileInfo(p).isFile()) << round;
                        // Each part is deleted once checked, so MMS is empty afterwards only if
                        // nothing else was written.
                        QFile::remove(p);
                    }
            EXPECT_TRUE(FilesUnder(mms()).isEmpty()) << "round " << round; // nothing beside the parts
        } else {
            // A refused file leaves the folder as it was.
            EXPECT_EQ(FilesUnder(mms()), partsBefore) << "round " << round;
        }
    }
    EXPECT_GT(loaded, 0); // some mutations keep a file loadable (a changed text character)
    QStringList outside;
    // Every file outside MMS/, except work.mms, must match the snapshot taken before the rounds.
    for (const QString& f : FilesUnder(m_dir.path()))
        if (!f.startsWith(QLatin1String("MMS/")) && f != QLatin1String("work.mms"))
            outside << f;
    EXPECT_EQ(outside, before);
}

} // namespace
