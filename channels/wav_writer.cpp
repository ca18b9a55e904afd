/*
 * Writes a PCM WAVE file in a single pass. Begin puts out the 44-byte header with zero sizes.
 * Append adds samples up to a cap that ends on a whole block. Finish pads an odd data chunk, seeks
 * back, and patches the RIFF and data sizes. WavHeader builds the header bytes at both ends;
 * Finish copies only the two size fields from a header rebuilt with the final count. The calls
 * must run Begin, then any number of Appends, then Finish.
 */
#include "channels/wav_writer.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace {

void PutLe32(QByteArray& out, int at, uint32_t value) {
    qToLittleEndian<quint32>(value, out.data() + at);
}

void PutLe16(QByteArray& out, int at, uint16_t value) {
    qToLittleEndian<quint16>(value, out.data() + at);
}

void PutTag(QByteArray& out, int at, const char (&tag)[5]) {
    std::copy_n(tag, 4, out.data() + at);
}

// A file device writes all or reports a failure.
bool WriteAll(QIODevice& device, const char* data, int64_t size) {
    return device.write(data, size) == size;
}

} // namespace

// The RIFF size counts the 36 header bytes after the RIFF chunk's own 8, plus the data and the
// pad. The data size leaves the pad out. For example, 1001 data bytes give pad 1, a RIFF size of
// 1038 and a data size of 1001.
QByteArray WavHeader(const WavFormat& format, uint32_t dataBytes) {
    QByteArray header(kWavHeaderBytes, '\0');
    const uint32_t pad = dataBytes & 1u;
    PutTag(header, 0, "RIFF");
    PutLe32(header, 4, 36 + dataBytes + pad);
    PutTag(header, 8, "WAVE");
    PutTag(header, 12, "fmt ");
    PutLe32(header, 16, 16);
    PutLe16(header, 20, 1); // PCM
    PutLe16(header, 22, format.channels);
    PutLe32(header, 24, format.sampleRate);
    PutLe32(header, 28, format.BytesPerSecond());
    PutLe16(header, 32, format.BlockAlign());
    PutLe16(header, 34, format.bitsPerSample);
    PutTag(header, 36, "data");
    PutLe32(header, 40, dataBytes);
    return header;
}

// The integer division drops any partial block. For the voice format over 46000 ms, 11025 * 46000
// / 1000 = 507150 blocks, times an align of 1 = 507150 bytes.
int64_t WavDataBytes(const WavFormat& format, int64_t milliseconds) {
    const int64_t blocks = static_cast<int64_t>(format.sampleRate) * milliseconds / 1000;
    return blocks * format.BlockAlign();
}

WavWriter::WavWriter(QIODevice& device, const WavFormat& format, int64_t maxDataBytes)
    : m_device(device), m_format(format),
      // The sizes are 32-bit fields, the RIFF size counting 36 more bytes and a pad.
      m_maxDataBytes(std::clamp<int64_t>(maxDataBytes, 0, std::numeric_limits<uint32_t>::max() - 37)) {
    // Rounds the cap down to whole blocks so Full() and Append agree on where the data ends. For
    // 16-bit stereo (align 4), a cap of 1003 becomes 1000.
    if (const int align = m_format.BlockAlign(); align > 1)
        m_maxDataBytes -= m_maxDataBytes % align;
}

bool WavWriter::Begin() {
    m_dataBytes = 0;
    const QByteArray header = WavHeader(m_format, 0);
    return WriteAll(m_device, header.constData(), header.size());
}

bool WavWriter::Append(const char* data, int64_t size) {
    // Only whole blocks, so a sample is never split at the limit.
    const int64_t room = m_maxDataBytes - m_dataBytes;
    // A chunk that fits entirely is taken as it is. Only a chunk cut by the cap is trimmed to
    // whole blocks. With room 10, size 16 and align 4, take becomes 10 and then 8.
    int64_t take = std::min(size, room);
    if (const int align = m_format.BlockAlign(); align > 1 && take < size)
        take -= take % align;
    // Once the writer is full, samples are dropped but the call still reports success, so a
    // recorder does not treat the cap as an error.
    if (take <= 0)
        return true;
    if (!WriteAll(m_device, data, take))
        return false;
    m_dataBytes += take;
    return true;
}

bool WavWriter::Finish() {
    // The pad byte follows the data but is not added to m_dataBytes, so the data size in the
    // header stays the sample count.
    if ((m_dataBytes & 1) && !WriteAll(m_device, "\0", 1))
        return false;
    // Remembers the end, after any pad, so the device can be returned there once both fields are
    // patched.
    const qint64 end = m_device.pos();
    const QByteArray header = WavHeader(m_format, static_cast<uint32_t>(m_dataBytes));
    // Offset 4 is the RIFF size and offset 40 is the data size. Each is taken from the rebuilt
    // header, whose other bytes match those written by Begin.
    if (!m_device.seek(4) || !WriteAll(m_device, header.constData() + 4, 4))
        return false;
    if (!m_device.seek(40) || !WriteAll(m_device, header.constData() + 40, 4))
        return false;
    return m_device.seek(end);
}
