/*
 * Writes and reads the .mms format. Store streams the title, then for each frame a header of three
 * lengths, the picture part, the sound part and the text. Parse checks a whole file and records
 * only lengths, offsets and texts in m_stored. Load then copies each part into its own new file in
 * the part folder, and removes every file it wrote if any step fails. ExportMms and ImportMms wrap
 * these in a temporary file with a rename, and in a fresh frame array. Progress flows through
 * CopyPart, which counts m_done against an m_total set before copying; a false reply sets
 * m_stopped.
 */
#include "channels/mms_file.h"

#include "core/helpers.h"
#include "core/log.h"
#include "core/paths.h"
#include "platform/encoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Parts are copied through a buffer of this size, never held whole.
constexpr qint64 kCopyChunk = 1 << 20;
// Each part begins with this many extension bytes, and every part length includes them.
constexpr int kExtensionBytes = 4;

void PutU8(QByteArray& out, quint8 v) {
    out.append(static_cast<char>(v));
}

// Little-endian: PutU16(0x1234) appends 0x34, then 0x12.
void PutU16(QByteArray& out, quint16 v) {
    PutU8(out, static_cast<quint8>(v & 0xFF));
    PutU8(out, static_cast<quint8>(v >> 8));
}

void PutU32(QByteArray& out, quint32 v) {
    PutU16(out, static_cast<quint16>(v & 0xFFFF));
    PutU16(out, static_cast<quint16>(v >> 16));
}

// CheckPart refuses any other byte, so part file names built from a stored extension contain only
// these characters.
bool IsExtensionByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
}

// The part's first 4 bytes: the last 4 bytes of the path in code page 936
// (".jpg"); a path shorter than that is filled with "." at the front.
QByteArray ExtensionOf(const QString& path) {
    const std::string gbk = enc::ToGbk(path);
    // "C:\x.jpeg" gives "jpeg", without the dot.
    QByteArray ext = QByteArray::fromStdString(gbk).right(kExtensionBytes);
    while (ext.size() < kExtensionBytes)
        ext.prepend('.');
    return ext;
}

// Copies `count` bytes from `in` (at its position) to `out`; `copied`,
// when given, is told each chunk's size and stops the copy by returning false.
bool CopyBytes(QIODevice& in, QIODevice& out, qint64 count, const std::function<bool(qint64)>& copied = {}) {
    QByteArray buffer;
    while (count > 0) {
        const qint64 want = std::min(count, kCopyChunk);
        buffer.resize(want);
        // A short read just carries on with the rest; 0 or -1 fails the copy, and the caller must
        // discard the partial output.
        const qint64 got = in.read(buffer.data(), want);
        if (got <= 0)
            return false;
        if (out.write(buffer.constData(), got) != got)
            return false;
        count -= got;
        // The callback runs after the write, so a chunk that stops the copy is still counted in
        // m_done.
        if (copied && !copied(got))
            return false;
    }
    return true;
}

// Reads exactly `count` bytes.
bool ReadExact(QIODevice& in, char* data, qint64 count) {
    // QIODevice::read may return fewer bytes than asked for, so this loops; end of data (0) fails.
    while (count > 0) {
        const qint64 got = in.read(data, count);
        if (got <= 0)
            return false;
        data += got;
        count -= got;
    }
    return true;
}

// Reads little-endian integers from a device bounded by a declared size. remaining() uses the
// device's own position, so reads made directly on the device, as CheckPart does, are taken into
// account.
class Reader {
public:
    Reader(QIODevice& in, qint64 size) : m_in(in), m_size(size) {}
    qint64 remaining() const { return m_size - m_in.pos(); }
    qint64 pos() const { return m_in.pos(); }
    bool u8(quint8* v) {
        char c;
        if (!ReadExact(m_in, &c, 1))
            return false;
        *v = static_cast<quint8>(c);
        return true;
    }
    bool u16(quint16* v) {
        unsigned char b[2];
        if (!ReadExact(m_in, reinterpret_cast<char*>(b), 2))
            return false;
        *v = static_cast<quint16>(b[0] | (b[1] << 8));
        return true;
    }
    bool u32(quint32* v) {
        unsigned char b[4];
        if (!ReadExact(m_in, reinterpret_cast<char*>(b), 4))
            return false;
        *v = static_cast<quint32>(b[0]) | (static_cast<quint32>(b[1]) << 8) |
             (static_cast<quint32>(b[2]) << 16) | (static_cast<quint32>(b[3]) << 24);
        return true;
    }
    bool bytes(QByteArray* out, qint64 count) {
        // A length beyond the rest of the file fails before any allocation or seek.
        if (count < 0 || count > remaining())
            return false;
        out->resize(count);
        return ReadExact(m_in, out->data(), count);
    }
    bool skip(qint64 count) { return count >= 0 && count <= remaining() && m_in.seek(m_in.pos() + count); }

private:
    QIODevice& m_in;
    qint64 m_size;
};

// The framework's string length: a byte below 0xFF; else a word below
// 0xFFFE; else (0xFFFF) a dword below 0xFFFFFFFF. 0xFFFE marks UTF-16 and is
// followed by the length proper, once.
bool ReadTitle(Reader& r, QString* title) {
    bool unicode = false;
    quint32 length = 0;
    // The loop reads the length form a second time after the 0xFFFE marker. The bytes FF FE FF 05
    // mean UTF-16, 5 characters, 10 bytes.
    for (;;) {
        quint8 b = 0;
        if (!r.u8(&b))
            return false;
        if (b < 0xFF) {
            length = b;
            break;
        }
        quint16 w = 0;
        if (!r.u16(&w))
            return false;
        if (w == 0xFFFE) {
            if (unicode)
                return false; // a second marker: no file of ours
            unicode = true;
            continue;
        }
        if (w < 0xFFFF) {
            length = w;
            break;
        }
        quint32 d = 0;
        if (!r.u32(&d) || d == 0xFFFFFFFFu)
            return false; // a 64-bit length is beyond any file we load
        length = d;
        break;
    }
    // Even 0xFFFFFFFE x 2 fits in qint64; r.bytes then rejects any count larger than the file.
    const qint64 bytes = static_cast<qint64>(length) * (unicode ? 2 : 1);
    QByteArray data;
    if (!r.bytes(&data, bytes))
        return false;
    *title = unicode ? QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), length)
                     : enc::FromGbk(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    return true;
}

// A part's length is 0 or holds at least its extension, whose bytes are
// letters, digits or ".".
bool CheckPart(Reader& r, QIODevice& in, quint32 length, qint64* offset) {
    *offset = r.pos();
    if (length == 0)
        return true;
    if (length < kExtensionBytes)
        return false;
    char ext[kExtensionBytes];
    if (!ReadExact(in, ext, kExtensionBytes))
        return false;
    for (char c : ext)
        if (!IsExtensionByte(c))
            return false;
    // The file bytes are skipped here and copied later by Load.
    return r.skip(static_cast<qint64>(length) - kExtensionBytes);
}

} // namespace

// Always writes the UTF-16 marker, so ReadTitle takes the UTF-16 branch. n counts UTF-16 code
// units, so a 300-unit title is written as FF FE FF FF 2C 01 followed by 600 bytes.
QByteArray MmsTitleBytes(const QString& title) {
    QByteArray out;
    PutU8(out, 0xFF);
    PutU16(out, 0xFFFE);
    const qint64 n = title.size();
    if (n < 0xFF) {
        PutU8(out, static_cast<quint8>(n));
    } else {
        PutU8(out, 0xFF);
        if (n < 0xFFFE) {
            PutU16(out, static_cast<quint16>(n));
        } else {
            PutU16(out, 0xFFFF);
            PutU32(out, static_cast<quint32>(n));
        }
    }
    out.append(reinterpret_cast<const char*>(title.utf16()), n * 2);
    return out;
}

CMmsSerialize::CMmsSerialize(const QString& title, std::vector<MMSCONTENT>* frames)
    : m_title(title), m_frames(frames) {}

// Without a progress callback this is a plain copy. Once stopped, the serializer stays stopped for
// the rest of the call, because m_stopped is only reset at the start of Store or Load.
bool CMmsSerialize::CopyPart(QIODevice& in, QIODevice& out, qint64 count) {
    if (!m_progress)
        return CopyBytes(in, out, count);
    return CopyBytes(in, out, count, [this](qint64 got) {
        m_done += got;
        if (!m_progress(m_done, m_total))
            m_stopped = true;
        return !m_stopped;
    });
}

bool CMmsSerialize::Store(QIODevice& out) {
    // These are reset on every call, so one serializer can store more than once.
    m_stored.clear();
    m_stopped = false;
    m_done = 0;
    m_total = 0;
    // The total is the sum of the file sizes as measured before anything is copied.
    if (m_progress && m_frames)
        for (const MMSCONTENT& frame : *m_frames)
            for (const QString& path : {frame.picturePath, frame.soundPath})
                if (!path.isEmpty())
                    m_total += std::max<qint64>(0, QFileInfo(path).size());
    // The title is written even without frames, giving a file that holds no frame.
    if (out.write(MmsTitleBytes(m_title)) < 0)
        return false;
    if (!m_frames)
        return true;
    for (const MMSCONTENT& frame : *m_frames) {
        // The files stay open from their length to their bytes, so what is
        // written is what was measured.
        QFile picture(frame.picturePath), sound(frame.soundPath);
        // Returns the part length, which is the file size plus the 4 extension bytes, so a
        // 1000-byte picture gives 1004. It returns 0, meaning no part, when the path is empty, the
        // file does not open, or it exceeds kMmsMaxFileBytes.
        const auto openPart = [](QFile& file, const QString& path) -> quint32 {
            if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
                return 0;
            const qint64 size = file.size();
            if (size < 0 || size > kMmsMaxFileBytes) {
                file.close();
                return 0;
            }
            return static_cast<quint32>(size + kExtensionBytes);
        };
        MMS_BIN bin;
        bin.pictureLength = openPart(picture, frame.picturePath);
        bin.soundLength = openPart(sound, frame.soundPath);
        // Text length in bytes: 3 UTF-16 units give 6.
        bin.textLength = static_cast<quint32>(frame.text.size() * 2);
        bin.text = frame.text;
        QByteArray head;
        PutU32(head, bin.pictureLength);
        PutU32(head, bin.soundLength);
        PutU32(head, bin.textLength);
        // Picture, sound, then text length: the order Parse reads them in.
        if (out.write(head) != head.size())
            return false;
        const auto writePart = [this, &out](QFile& file, const QString& path, quint32 length) {
            if (length == 0)
                return true;
            const QByteArray ext = ExtensionOf(path);
            // If the file ends before its measured size, CopyBytes fails and so does Store.
            return out.write(ext) == ext.size() && CopyPart(file, out, length - kExtensionBytes);
        };
        if (!writePart(picture, frame.picturePath, bin.pictureLength) ||
            !writePart(sound, frame.soundPath, bin.soundLength))
            return false;
        if (bin.textLength > 0 &&
            out.write(reinterpret_cast<const char*>(frame.text.utf16()), bin.textLength) != bin.textLength)
            return false;
        m_stored.push_back(std::move(bin));
    }
    return true;
}

bool CMmsSerialize::Parse(QIODevice& in) {
    m_stored.clear();
    const qint64 size = in.size();
    // The size is bounded before anything is read. seek(0) starts parsing at the beginning
    // whatever the caller's position was.
    if (size < 0 || size > kMmsMaxFileBytes || !in.seek(0))
        return false;
    Reader r(in, size);
    if (!ReadTitle(r, &m_title))
        return false;
    while (r.remaining() > 0) {
        MMS_BIN bin;
        if (!r.u32(&bin.pictureLength))
            return false;
        // Exactly 4 bytes after the last frame are tolerated, and the frames before them are kept.
        if (r.remaining() == 0)
            break; // a file that ends after a picture length: the frames before it
        if (!r.u32(&bin.soundLength) || !r.u32(&bin.textLength))
            return false;
        // Checked before a frame is added, so at most kMmsMaxFrames are accepted.
        if (static_cast<int>(m_stored.size()) == kMmsMaxFrames)
            return false;
        const qint64 whole = static_cast<qint64>(bin.pictureLength) + bin.soundLength + bin.textLength;
        // The sum is taken in 64 bits, so three large lengths cannot wrap. An odd text length
        // cannot be UTF-16.
        if (whole > r.remaining() || bin.textLength % 2 != 0)
            return false;
        if (!CheckPart(r, in, bin.pictureLength, &bin.pictureOffset) ||
            !CheckPart(r, in, bin.soundLength, &bin.soundOffset))
            return false;
        QByteArray text;
        if (!r.bytes(&text, bin.textLength))
            return false;
        bin.text = QString::fromUtf16(reinterpret_cast<const char16_t*>(text.constData()), text.size() / 2);
        m_stored.push_back(std::move(bin));
    }
    return true;
}

bool CMmsSerialize::Load(QIODevice& in, const QString& mmsFolder) {
    m_stopped = false;
    // The whole structure is checked before any file is written, so a refused file leaves nothing
    // behind.
    if (!Parse(in)) {
        m_stored.clear();
        return false;
    }
    m_done = 0;
    m_total = 0;
    // Counts only the bytes that will be copied; extension bytes are left out.
    for (const MMS_BIN& bin : m_stored)
        for (quint32 length : {bin.pictureLength, bin.soundLength})
            if (length > 0)
                m_total += length - kExtensionBytes;
    std::vector<MMSCONTENT> loaded;
    QStringList written;
    // Removes every part written by this call and returns false, so `return undo()` both cleans up
    // and fails.
    const auto undo = [&written] {
        for (const QString& file : written)
            QFile::remove(file);
        return false;
    };
    const auto writePart = [&](qint64 offset, quint32 length, QString* path) {
        if (length == 0)
            return true;
        char ext[kExtensionBytes];
        // Parse has left the position at the end, so each part is reached through its recorded
        // offset.
        if (!in.seek(offset) || !ReadExact(in, ext, kExtensionBytes))
            return false;
        if (!QDir().mkpath(mmsFolder))
            return false;
        QString name;
        // Draws new names until one is unused, so an existing part is never overwritten.
        do
            name = QDir(mmsFolder).filePath(CreateUniqueId() + QString::fromLatin1(ext, kExtensionBytes));
        while (QFileInfo::exists(name));
        // A temporary file renamed once complete, so a part under its own
        // name is always whole. These are copies of a file the user still
        // has: no flush to the disk of their own.
        QTemporaryFile file(QDir(mmsFolder).filePath(QStringLiteral("part-XXXXXX.tmp")));
        if (!file.open() || !CopyPart(in, file, length - kExtensionBytes) || !file.flush() ||
            !file.rename(name)) {
            // A stop asked for is no failure to write.
            if (!m_stopped)
                LogWriteString(g_logRun, QStringLiteral("ERROR,导入彩信写文件失败:") + name);
            return false;
        }
        // Keeps the renamed part from being removed together with the temporary-file object.
        file.setAutoRemove(false);
        written << name;
        *path = name;
        return true;
    };
    for (const MMS_BIN& bin : m_stored) {
        MMSCONTENT frame;
        if (!writePart(bin.pictureOffset, bin.pictureLength, &frame.picturePath) ||
            !writePart(bin.soundOffset, bin.soundLength, &frame.soundPath))
            return undo();
        frame.text = bin.text;
        loaded.push_back(std::move(frame));
    }
    // Frames are appended only after every part has been written.
    if (m_frames)
        m_frames->insert(m_frames->end(), loaded.begin(), loaded.end());
    return true;
}

QString MmsPartFolder() {
    return AppPath(QStringLiteral("MMS"));
}

bool ExportMms(const QString& path, const QString& title, const std::vector<MMSCONTENT>& frames,
               const MmsProgress& progress) {
    // CMmsSerialize takes a non-const pointer, so it is given a copy of the caller's const frames.
    std::vector<MMSCONTENT> copy = frames;
    CMmsSerialize serialize(title, &copy);
    serialize.SetProgress(progress);
    // Written beside the target and renamed over it once complete, so an
    // existing file is only ever replaced by a whole one.
    const QFileInfo target(path);
    // The temporary file is created in the target's folder, so the rename stays within one file
    // system.
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.export-XXXXXX.tmp"));
    if (!file.open() || !serialize.Store(file) || !file.flush())
        return false;
    std::error_code error;
    // std::filesystem::rename replaces an existing target, which QFile::rename does not.
    std::filesystem::rename(QFile::encodeName(file.fileName()).toStdString(),
                            QFile::encodeName(target.absoluteFilePath()).toStdString(), error);
    if (error)
        return false;
    file.setAutoRemove(false);
    return true;
}

bool ImportMms(const QString& path, QString* title, std::vector<MMSCONTENT>* frames, const QString& mmsFolder,
               const MmsProgress& progress) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    std::vector<MMSCONTENT> loaded;
    CMmsSerialize serialize(QString(), &loaded);
    serialize.SetProgress(progress);
    // A file with no frames writes no parts, so refusing it leaves nothing to remove.
    if (!serialize.Load(file, mmsFolder) || loaded.empty())
        return false;
    // The caller's title and frames change only on success.
    if (title)
        *title = serialize.title();
    if (frames)
        *frames = std::move(loaded);
    return true;
}
