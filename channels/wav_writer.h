#pragma once
// PCM samples in a RIFF WAVE file, written as they arrive: the header goes
// out first with empty sizes, the samples follow, and both sizes are patched
// in once the take has ended.
#include <QtGlobal>

#include <QByteArray>

#include <cstdint>

class QIODevice;

struct WavFormat {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;

    uint16_t BlockAlign() const { return static_cast<uint16_t>(channels * ((bitsPerSample + 7) / 8)); }
    uint32_t BytesPerSecond() const { return sampleRate * BlockAlign(); }
};

// What the voice service plays: 11,025 Hz, unsigned 8-bit, mono.
inline constexpr WavFormat kVoiceRecordingFormat{11025, 1, 8};
// A recorded take ends by itself after this long; its file then stays under
// the 512,000 bytes the voice service takes.
inline constexpr int kVoiceTakeMilliseconds = 46000;

inline constexpr int kWavHeaderBytes = 44;

// The header of a file holding `dataBytes` bytes of samples (an odd count is
// followed by one pad byte, which the RIFF size includes).
QByteArray WavHeader(const WavFormat& format, uint32_t dataBytes);
// The bytes of samples in `milliseconds` of the format, whole blocks only.
int64_t WavDataBytes(const WavFormat& format, int64_t milliseconds);

class WavWriter {
public:
    // `device` must be open for writing and seekable; samples beyond
    // `maxDataBytes` are dropped, so a late stop cannot grow the file past
    // what its reader accepts.
    WavWriter(QIODevice& device, const WavFormat& format, int64_t maxDataBytes);
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Writes the header with empty sizes; false when the device refuses it.
    bool Begin();
    // Appends samples up to the limit; false on a write failure.
    bool Append(const char* data, int64_t size);
    // Pads an odd data chunk and patches both sizes into the header; the
    // device is left at its end. False on a write or seek failure.
    bool Finish();

    int64_t DataBytes() const { return m_dataBytes; }
    // True once the limit is reached: further samples are dropped.
    bool Full() const { return m_dataBytes >= m_maxDataBytes; }

private:
    QIODevice& m_device;
    WavFormat m_format;
    int64_t m_maxDataBytes;
    int64_t m_dataBytes = 0;
};
