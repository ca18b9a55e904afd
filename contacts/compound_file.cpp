/*
 * Checks a compound file through a caller's read function and, when asked, copies out its Workbook
 * stream. CfbWalker reads the header, then the FAT from the sector lists in the header and DIFAT,
 * then follows the directory chain and checks each entry. For a Workbook or Book stream it walks
 * the chain in the FAT or, under 4096 bytes, in the mini FAT over the root's mini stream. Each
 * step stops at the first fault through Fail, which writes the reason into the caller's `why`. The
 * bytes and path variants wrap memory or a QFile in a reader and use the same walker.
 */
#include "contacts/compound_file.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// kCfbEndOfChain ends a chain in Walk and kCfbNoEntry marks an absent directory link; m_sectors is
// clamped to kCfbMaxSector, so a counted sector number never reaches these values.
constexpr uint32_t kCfbEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kCfbNoEntry = 0xFFFFFFFFu;
constexpr uint32_t kCfbMaxSector = 0xFFFFFFFAu;
constexpr size_t kCfbHeaderFields = 512;
constexpr size_t kCfbEntrySize = 128;
// Check refuses any header with another cutoff or mini sector shift, so streams under 4096 bytes
// are always read as 64-byte mini sectors.
constexpr uint64_t kCfbMiniCutoff = 4096;
constexpr unsigned kCfbMiniShift = 6;

// Little-endian reads built byte by byte, so host byte order and alignment do not matter: bytes
// 0x34, 0x12 give 0x1234, and CfbU32 and CfbU64 join two halves the same way.
uint16_t CfbU16(const char* p) {
    return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

uint32_t CfbU32(const char* p) {
    return static_cast<uint32_t>(CfbU16(p)) | static_cast<uint32_t>(CfbU16(p + 2)) << 16;
}

uint64_t CfbU64(const char* p) {
    return static_cast<uint64_t>(CfbU32(p)) | static_cast<uint64_t>(CfbU32(p + 4)) << 32;
}

// Whether a directory entry is named `name` (ASCII), compared without case
// as the format compares names.
bool CfbEntryNamed(const char* entry, const char* name) {
    // The name length field at offset 64 counts UTF-16 bytes including the terminating zero, so
    // "Book" must show 2 * (4 + 1) = 10.
    const size_t length = std::strlen(name);
    if (CfbU16(entry + 64) != 2 * (length + 1))
        return false;
    for (size_t i = 0; i < length; ++i) {
        const uint16_t c = CfbU16(entry + 2 * i);
        // Only ASCII letters are folded; every other code unit must match exactly.
        const auto lower = [](uint16_t u) { return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u; };
        if (lower(c) != lower(static_cast<unsigned char>(name[i])))
            return false;
    }
    // The code unit after the name must be the zero that the length counted.
    return CfbU16(entry + 2 * length) == 0;
}

// One walk over one file: Check fills the geometry and FAT that every later step reads, so it is
// the only entry point and runs once.
class CfbWalker {
public:
    CfbWalker(const CompoundReadFn& read, quint64 size, QString& why, std::string* stream = nullptr)
        : m_read(read), m_size(size), m_why(why), m_stream(stream) {}

    bool Check() {
        char h[kCfbHeaderFields];
        // Nothing else is read until the file is known to hold the whole 512-byte header.
        if (m_size < sizeof h || !m_read(0, h, sizeof h))
            return Fail("shorter than a compound file header");
        if (std::memcmp(h, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
            return Fail("no compound file signature");
        if (CfbU16(h + 28) != 0xFFFE)
            return Fail("a byte order mark other than 0xFFFE");
        const uint16_t major = CfbU16(h + 26);
        m_shift = CfbU16(h + 30);
        // Version 3 must use 512-byte sectors (shift 9) and version 4 must use 4096-byte sectors
        // (shift 12); any other pair is refused before the shift is used.
        if (!((major == 3 && m_shift == 9) || (major == 4 && m_shift == 12)))
            return Fail("a sector size that does not match the format version");
        if (CfbU16(h + 32) != kCfbMiniShift)
            return Fail("a mini sector size other than 64 bytes");
        if (CfbU32(h + 56) != kCfbMiniCutoff)
            return Fail("a mini stream cutoff other than 4096 bytes");
        m_version4 = major == 4;
        m_sectorSize = uint64_t(1) << m_shift;
        if (m_size < m_sectorSize)
            return Fail("shorter than its header sector");
        // Whole sectors after the header; a sector cut by the end is none.
        m_sectors = std::min<uint64_t>((m_size - m_sectorSize) >> m_shift, kCfbMaxSector);
        m_perSector = m_sectorSize / 4;
        // The FAT must be loaded before the directory chain is walked through it. Offset 48 holds
        // the first directory sector and offset 60 the first mini FAT sector.
        return ReadFat(h) && CheckDirectory(CfbU32(h + 48), CfbU32(h + 60));
    }

private:
    // Always returns false, so a check can end with `return Fail(...)` or sit at the end of a `||`
    // chain.
    bool Fail(const char* text) {
        m_why = QStringLiteral("the compound file is damaged: %1").arg(QLatin1String(text));
        return false;
    }

    bool ReadSector(uint32_t n, std::string& out) {
        out.resize(m_sectorSize);
        // Sector n follows the header slot, at (n + 1) << shift: sector 0 is at 512 in version 3
        // and at 4096 in version 4. A number at or past m_sectors fails without a read.
        return n < m_sectors && m_read((uint64_t(n) + 1) << m_shift, out.data(), out.size());
    }

    // The FAT: every sector the header and the DIFAT name as a FAT sector
    // inside the file, the DIFAT chain finite; the FAT sectors that cover
    // the file are read.
    bool ReadFat(const char* h) {
        const uint32_t fatCount = CfbU32(h + 44);
        const uint32_t difatCount = CfbU32(h + 72);
        // Zero leaves no FAT to walk, and a count above m_sectors is refused.
        if (fatCount == 0 || fatCount > m_sectors)
            return Fail("a FAT sector count beyond the file");
        if (difatCount > m_sectors)
            return Fail("a DIFAT sector count beyond the file");
        std::vector<uint32_t> fatSectors;
        fatSectors.reserve(fatCount);
        // The header lists up to 109 FAT sector numbers from offset 76; any further numbers come
        // from DIFAT sectors.
        for (size_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(CfbU32(h + 76 + 4 * i));
        uint32_t at = CfbU32(h + 68);
        std::string sector;
        // Each DIFAT sector gives m_perSector - 1 numbers, and its last word names the next DIFAT
        // sector. Bounding the reads by the header's DIFAT count keeps a looping DIFAT chain
        // finite.
        for (uint32_t difatRead = 0; fatSectors.size() < fatCount; ++difatRead) {
            if (difatRead >= difatCount)
                return Fail("the DIFAT lists fewer FAT sectors than the header counts");
            if (at >= m_sectors || !ReadSector(at, sector))
                return Fail("a DIFAT sector outside the file");
            for (uint64_t k = 0; k + 1 < m_perSector && fatSectors.size() < fatCount; ++k)
                fatSectors.push_back(CfbU32(sector.data() + 4 * k));
            at = CfbU32(sector.data() + 4 * (m_perSector - 1));
        }
        for (const uint32_t s : fatSectors)
            if (s >= m_sectors)
                return Fail("a FAT sector outside the file");
        // Entries past the file's sectors can name nothing in it.
        const uint64_t covering = (m_sectors + m_perSector - 1) / m_perSector;
        // Example: 300 sectors at 128 entries per FAT sector need 3 FAT sectors. A header claiming
        // 10 gets only 3 read, and m_fat holds 384 entries.
        const size_t used = static_cast<size_t>(std::min<uint64_t>(fatCount, covering));
        m_fat.resize(used * m_perSector);
        for (size_t i = 0; i < used; ++i) {
            if (!ReadSector(fatSectors[i], sector))
                return Fail("a FAT sector outside the file");
            for (uint64_t k = 0; k < m_perSector; ++k)
                m_fat[i * m_perSector + k] = CfbU32(sector.data() + 4 * k);
        }
        return true;
    }

    // The chain from `start` in `table`, every index below `limit`; a chain
    // longer than `limit` sectors has come round again.
    bool Walk(const std::vector<uint32_t>& table, uint32_t start, uint64_t limit,
              std::vector<uint32_t>& chain, const char* outside, const char* loop) {
        chain.clear();
        // `at` is checked against `limit` and the table size before table[at] is read for the next
        // step.
        for (uint32_t at = start; at != kCfbEndOfChain; at = table[at]) {
            if (at >= limit || at >= table.size())
                return Fail(outside);
            if (chain.size() >= limit)
                return Fail(loop);
            chain.push_back(at);
        }
        return true;
    }

    bool CheckDirectory(uint32_t firstDirectory, uint32_t firstMiniFat) {
        std::vector<uint32_t> chain;
        if (!Walk(m_fat, firstDirectory, m_sectors, chain, "the directory chain leaves the file",
                  "the directory chain runs in a loop"))
            return false;
        // A start of kCfbEndOfChain gives an empty chain without error, so an empty chain is
        // refused here.
        if (chain.empty())
            return Fail("no directory");
        std::string directory;
        directory.reserve(chain.size() * m_sectorSize);
        std::string sector;
        for (const uint32_t s : chain) {
            if (!ReadSector(s, sector))
                return Fail("the directory chain leaves the file");
            directory += sector;
        }
        // A sector holds whole entries: 4 per 512-byte sector, 32 per 4096-byte sector.
        const size_t entries = directory.size() / kCfbEntrySize;
        const char* root = directory.data();
        // Offset 66 holds the entry kind. The directory is at least one sector long, so entry 0 is
        // always there to read.
        if (root[66] != 5)
            return Fail("the first directory entry is no root");
        // One stream of each name at most: more is no workbook any writer
        // made, and each is walked through the whole FAT.
        bool workbook = false, book = false;
        for (size_t i = 0; i < entries; ++i) {
            const char* entry = directory.data() + i * kCfbEntrySize;
            const int type = entry[66];
            // Kind 0 is an unused slot and is skipped without further checks.
            if (type == 0)
                continue;
            if (type != 1 && type != 2 && type != 5)
                return Fail("a directory entry of unknown kind");
            const uint16_t nameBytes = CfbU16(entry + 64);
            if (nameBytes > 64 || nameBytes % 2 != 0)
                return Fail("a directory entry name longer than its field");
            // Offsets 68, 72 and 76 hold the entry's three links to other entries; each must be
            // kCfbNoEntry or an index inside this directory.
            for (const int link : {68, 72, 76}) {
                const uint32_t id = CfbU32(entry + link);
                if (id != kCfbNoEntry && id >= entries)
                    return Fail("a directory entry links past the directory");
            }
            if (type != 2)
                continue;
            // `seen` binds to the Workbook flag for a Workbook entry and to the Book flag
            // otherwise. An entry that is neither is then passed over, so only these two names
            // reach the checks below.
            bool& seen = CfbEntryNamed(entry, "Workbook") ? workbook : book;
            if (&seen == &book && !CfbEntryNamed(entry, "Book"))
                continue;
            if (seen)
                return Fail("more than one Workbook stream");
            // Only a "Workbook" holds BIFF8; a "Book" (Excel 95 and older)
            // is checked, not read.
            std::string* const stream = m_stream;
            if (&seen == &book)
                m_stream = nullptr;
            const bool sound = CheckStream(entry, root, firstMiniFat);
            m_stream = stream;
            if (!sound)
                return false;
            seen = true;
        }
        // A file may hold both streams, once each, and passes; it must hold at least one.
        return workbook || book || Fail("no Workbook stream");
    }

    uint64_t StreamSize(const char* entry) const {
        // Version 3 files keep only the low 32 bits; writers leave junk above.
        return m_version4 ? CfbU64(entry + 120) : CfbU32(entry + 120);
    }

    bool CheckStream(const char* entry, const char* root, uint32_t firstMiniFat) {
        // Offset 116 holds the stream's first sector. That number indexes the FAT or the mini FAT,
        // depending on the stream's size.
        const uint32_t start = CfbU32(entry + 116);
        const uint64_t size = StreamSize(entry);
        if (size == 0)
            return Fail("an empty Workbook stream");
        std::vector<uint32_t> chain;
        // A stream of 4096 bytes or more lies in regular sectors. Example: 5000 bytes at 512 per
        // sector needs a chain of at least 10 sectors, giving 5120 bytes.
        if (size >= kCfbMiniCutoff) {
            if (!Walk(m_fat, start, m_sectors, chain, "the Workbook chain leaves the file",
                      "the Workbook chain runs in a loop"))
                return false;
            if (chain.size() * m_sectorSize < size)
                return Fail("the Workbook stream is longer than its chain");
            return Collect(chain, size);
        }
        // A small stream lives in the mini stream, the root entry's stream,
        // in 64-byte sectors chained by the mini FAT.
        std::vector<uint32_t> miniFatChain;
        // The mini FAT is stored as an ordinary chain in the FAT and is read whole before the
        // stream's own chain is walked.
        if (!Walk(m_fat, firstMiniFat, m_sectors, miniFatChain, "the mini FAT chain leaves the file",
                  "the mini FAT chain runs in a loop"))
            return false;
        std::vector<uint32_t> miniFat;
        miniFat.reserve(miniFatChain.size() * m_perSector);
        std::string sector;
        for (const uint32_t s : miniFatChain) {
            if (!ReadSector(s, sector))
                return Fail("the mini FAT chain leaves the file");
            for (uint64_t k = 0; k < m_perSector; ++k)
                miniFat.push_back(CfbU32(sector.data() + 4 * k));
        }
        std::vector<uint32_t> rootChain;
        if (!Walk(m_fat, CfbU32(root + 116), m_sectors, rootChain, "the mini stream leaves the file",
                  "the mini stream runs in a loop"))
            return false;
        const uint64_t rootSize = StreamSize(root);
        if (rootChain.size() * m_sectorSize < rootSize)
            return Fail("the mini stream is longer than its chain");
        // Only mini sectors wholly inside the root's size count: a root size of 1000 gives 15 mini
        // sectors, indices 0 to 14.
        const uint64_t miniSectors = rootSize >> kCfbMiniShift;
        if (!Walk(miniFat, start, miniSectors, chain, "the Workbook chain leaves the mini stream",
                  "the Workbook chain runs in a loop"))
            return false;
        if ((uint64_t(chain.size()) << kCfbMiniShift) < size)
            return Fail("the Workbook stream is longer than its chain");
        // When checking a Book stream, or checking without a target, the chains are proved sound
        // and nothing is copied.
        if (!m_stream)
            return true;
        std::string mini;
        if (!Collect(rootChain, rootSize, &mini))
            return false;
        m_stream->clear();
        m_stream->reserve(size);
        // Every s is below miniSectors, so s * 64 + 64 stays within `mini`, which holds rootSize
        // bytes. The last mini sector is then cut to `size`.
        for (const uint32_t s : chain)
            m_stream->append(mini, size_t(s) << kCfbMiniShift, size_t(1) << kCfbMiniShift);
        m_stream->resize(size);
        return true;
    }

    // The bytes of a stream whose chain has been walked, into `out` (the
    // workbook stream when none is given); its sectors are all in the file.
    bool Collect(const std::vector<uint32_t>& chain, uint64_t size, std::string* out = nullptr) {
        // With no target given or held, the already-walked chain needs no reading.
        if (!out)
            out = m_stream;
        if (!out)
            return true;
        out->clear();
        out->reserve(size);
        std::string sector;
        for (const uint32_t s : chain) {
            // When the chain is longer than the stream, reading stops once enough bytes are in;
            // resize then drops the unused tail of the last sector.
            if (out->size() >= size)
                break;
            if (!ReadSector(s, sector))
                return Fail("the Workbook chain leaves the file");
            out->append(sector);
        }
        out->resize(size);
        return true;
    }

    // Held by reference: each walker is built and used within one call of a public function, so
    // the reader and `why` outlive it.
    const CompoundReadFn& m_read;
    const quint64 m_size;
    QString& m_why;
    // Target for the Workbook bytes; null when only checking, and cleared by CheckDirectory while
    // a Book stream is checked.
    std::string* m_stream;
    // Version 3 geometry until Check reads the header; m_sectors of 0 makes ReadSector refuse
    // every sector before then.
    unsigned m_shift = 9;
    bool m_version4 = false;
    uint64_t m_sectorSize = 512;
    uint64_t m_sectors = 0;
    uint64_t m_perSector = 128;
    std::vector<uint32_t> m_fat;
};

} // namespace

bool CheckCompoundFile(const CompoundReadFn& read, quint64 size, QString& why) {
    return CfbWalker(read, size, why).Check();
}

bool ReadCompoundWorkbook(const CompoundReadFn& read, quint64 size, std::string& stream, QString& why) {
    return CfbWalker(read, size, why, &stream).Check();
}

namespace {

CompoundReadFn CfbMemoryReader(const char* data, size_t size) {
    return [data, size](quint64 offset, char* out, size_t n) {
        // Testing offset > size first keeps size - offset from wrapping. With 100 bytes, offset 90
        // and n 20: 20 > 10, so the read fails and nothing is copied.
        if (offset > size || n > size - offset)
            return false;
        std::memcpy(out, data + offset, n);
        return true;
    };
}

// Walks the file at `path` with `walk` over its bytes.
bool CfbOverFile(const QString& path, QString& why,
                 const std::function<bool(const CompoundReadFn&, quint64)>& walk) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("cannot open the file: %1").arg(file.errorString());
        return false;
    }
    // A failed seek or a short read gives false, which the walker reports as a damaged file. The
    // lambda holds `file` by reference and is only used while this function runs.
    const CompoundReadFn read = [&file](quint64 offset, char* out, size_t n) {
        return file.seek(static_cast<qint64>(offset)) &&
               file.read(out, static_cast<qint64>(n)) == static_cast<qint64>(n);
    };
    return walk(read, static_cast<quint64>(file.size()));
}

} // namespace

bool CheckCompoundBytes(const char* data, size_t size, QString& why) {
    return CheckCompoundFile(CfbMemoryReader(data, size), size, why);
}

bool ReadCompoundWorkbookBytes(const char* data, size_t size, std::string& stream, QString& why) {
    return ReadCompoundWorkbook(CfbMemoryReader(data, size), size, stream, why);
}

bool CheckCompoundFilePath(const QString& path, QString& why) {
    return CfbOverFile(path, why, [&](const CompoundReadFn& read, quint64 size) {
        return CheckCompoundFile(read, size, why);
    });
}

bool ReadCompoundWorkbookPath(const QString& path, std::string& stream, QString& why) {
    return CfbOverFile(path, why, [&](const CompoundReadFn& read, quint64 size) {
        return ReadCompoundWorkbook(read, size, stream, why);
    });
}
