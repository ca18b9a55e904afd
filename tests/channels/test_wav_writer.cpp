// The WAV writer of recorded takes: the RIFF header a player reads, the
// sizes patched in at the end, the pad byte of an odd chunk, and the limit
// that keeps a take within what the voice service accepts.
#include "channels/wav_writer.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Writes `samples` through a writer limited to `limit` bytes and returns the file.
QByteArray WriteTake(const WavFormat& format, const QByteArray& samples, int64_t limit, int chunk = 4096) {
    QByteArray file;
    QBuffer device(&file);
    device.open(QIODevice::WriteOnly);
    WavWriter writer(device, format, limit);
    EXPECT_TRUE(writer.Begin());
    for (qsizetype at = 0; at < samples.size(); at += chunk)
        EXPECT_TRUE(writer.Append(samples.constData() + at, std::min<qsizetype>(chunk, samples.size() - at)));
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(device.pos(), file.size()) << "the device is left at its end";
    return file;
}

TEST(VoiceRecorderWav, HeaderAndPatchedSizes) {
    const int64_t takeBytes = WavDataBytes(kVoiceRecordingFormat, kVoiceTakeMilliseconds);
    const struct {
        const char* name;
        WavFormat format;
        int64_t samples;
        int64_t limit;
        uint32_t dataBytes; // in the header
        int64_t fileBytes;
    } cases[] = {
        {"a whole take: 46 s of 11,025 Hz 8-bit mono", kVoiceRecordingFormat, takeBytes, takeBytes, 507150,
         507194},
        {"a late stop is cut at 46 s", kVoiceRecordingFormat, 600000, takeBytes, 507150, 507194},
        {"an odd count gets a pad byte", kVoiceRecordingFormat, 11025, takeBytes, 11025, 44 + 11025 + 1},
        {"nothing recorded", kVoiceRecordingFormat, 0, takeBytes, 0, 44},
        {"16-bit stereo: the limit keeps whole samples", WavFormat{44100, 2, 16}, 1000, 998, 996, 44 + 996},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray samples(c.samples, '\0');
        for (qsizetype i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<char>(i * 7);
        const QByteArray file = WriteTake(c.format, samples, c.limit, 1001);
        ASSERT_EQ(file.size(), c.fileBytes);
        EXPECT_EQ(file.left(4), "RIFF");
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 4), c.fileBytes - 8)
            << "RIFF size, pad included";
        EXPECT_EQ(file.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 16), 16u);
        EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 20), 1u) << "PCM";
        EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 22), c.format.channels);
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 24), c.format.sampleRate);
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 28),
                  c.format.sampleRate * c.format.channels * c.format.bitsPerSample / 8);
        EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 32),
                  c.format.channels * c.format.bitsPerSample / 8);
        EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 34), c.format.bitsPerSample);
        EXPECT_EQ(file.mid(36, 4), "data");
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 40), c.dataBytes);
        EXPECT_EQ(file.mid(44, c.dataBytes), samples.left(c.dataBytes)) << "samples in order, none lost";
    }
    // The whole take stays under the 512,000 bytes the voice service takes.
    EXPECT_LT(kWavHeaderBytes + takeBytes, 512000);
}

TEST(VoiceRecorderWav, RefusingDeviceIsAFailure) {
    QByteArray file;
    QBuffer readOnly(&file);
    readOnly.open(QIODevice::ReadOnly);
    WavWriter refused(readOnly, kVoiceRecordingFormat, 1000);
    EXPECT_FALSE(refused.Begin());
    EXPECT_FALSE(refused.Append("abc", 3));
}

} // namespace
