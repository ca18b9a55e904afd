#include "platform/encoding.h"

#include <gtest/gtest.h>

namespace {

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b)
        s.push_back(static_cast<char>(c));
    return s;
}

TEST(Encoding, Cp936RoundTripsAndMapsUnknownToQuestionMark) {
    struct Case {
        std::u16string text;
        std::string gbk;
    } cases[] = {
        {u"abc", "abc"},
        {u"中", Bytes({0xD6, 0xD0})},
        {u"张李", Bytes({0xD5, 0xC5, 0xC0, 0xEE})},
        {u"\u20AC", Bytes({0x80})}, // the euro sign is the single byte 0x80
        {u"\u0E01x", "?x"},         // Thai has no place in code page 936
        {u"a\U0001F600b", "a?b"},   // a surrogate pair is one unknown character
        {u"", ""},
    };
    for (const auto& c : cases) {
        QString text = QString::fromStdU16String(c.text);
        EXPECT_EQ(enc::ToGbk(text), c.gbk) << text.toStdString();
        if (c.gbk.find('?') == std::string::npos) {
            EXPECT_EQ(enc::FromGbk(c.gbk), text);
        }
    }
}

// GB18030 writes every character GBK holds as GBK does, the rest in four
// bytes, and reads back both.
TEST(Encoding, Gb18030IsGbkWithNothingLost) {
    struct Case {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"张李 abc \u20AC", enc::ToGbk(QString::fromStdU16String(u"张李 abc \u20AC"))},
        {u"\u0141", Bytes({0x81, 0x30, 0x91, 0x39})},          // Ł
        {u"Zo\u00EB", "Zo" + Bytes({0x81, 0x30, 0x8A, 0x35})}, // ë
        {u"\u4DAE", Bytes({0xFE, 0x9F})},                      // 䶮: two bytes, private use in GBK
        {u"\U00020BB7", Bytes({0x95, 0x34, 0xB2, 0x35})},      // 𠮷, outside the BMP
        {u"\U0001F600\u4E2D", Bytes({0x94, 0x39, 0xFC, 0x36, 0xD6, 0xD0})},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromStdU16String(c.text);
        EXPECT_EQ(enc::ToGb18030(text), c.bytes) << text.toStdString();
        EXPECT_EQ(enc::FromGb18030(c.bytes), text) << text.toStdString();
    }
    // Bytes of GBK read as they always were, broken ones too.
    for (const std::string& gbk : {Bytes({0xD6, 0xD0, 0x80, 'a'}), Bytes({0xD6}),
                                   Bytes({0xD6, '1', '2', '3'}), Bytes({0x81, 0x30, 0x81})})
        EXPECT_EQ(enc::FromGb18030(gbk), enc::FromGbk(gbk));
}

TEST(Encoding, InvalidCp936BytesDoNotSwallowText) {
    EXPECT_EQ(enc::FromGbk(Bytes({0xD6})), QString(QChar(0xFFFD))); // lead byte at the end
    EXPECT_EQ(enc::FromGbk(Bytes({0xD6, '1'})),
              QString(QChar(0xFFFD)) + "1"); // ASCII after a lone lead stays
}

TEST(Encoding, Utf8ValidationAndDecoding) {
    EXPECT_TRUE(enc::IsValidUtf8("plain"));
    EXPECT_TRUE(enc::IsValidUtf8("中文"));
    EXPECT_FALSE(enc::IsValidUtf8(Bytes({0xC0, 0xAF})));       // overlong
    EXPECT_FALSE(enc::IsValidUtf8(Bytes({0xED, 0xA0, 0x80}))); // a surrogate
    EXPECT_FALSE(enc::IsValidUtf8(Bytes({0xE4, 0xB8})));       // cut short
    EXPECT_EQ(enc::DecodeText("中文"), "中文");
    EXPECT_EQ(enc::DecodeText(enc::ToGbk(u"中文")), "中文");
}

} // namespace
