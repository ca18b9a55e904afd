/*
 * Measures, caps, splits and charges an SMS text built from content, an optional reply hint and an
 * optional bracketed signature, with every length in UTF-16 code units. A single wide character
 * (above code 255) anywhere halves every limit: 70 instead of 140 per part, and 500 instead of
 * 1000 for a long SMS. CountSms chains the other functions together: it cuts the content to the
 * long-SMS cap, rebuilds the composed text, takes its parts from SmsParts and takes its per-number
 * charge from ChargePerNumber. The functions keep no state between calls.
 */
#include "sms/sms_text.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Rounds up for positive a and b: CeilDiv(150, 67) is 3, and a of 0 gives 0.
int CeilDiv(int a, int b) {
    return (a + b - 1) / b;
}

// The widest numbering written for `count` parts: the part number grows in
// digits up to the count, and custom texts may be long.
int NumberingWidth(const SmsNumbering& numbering, int count) {
    int widest = 0;
    // The width only changes where the part number gains a digit, so 1, 10,
    // 100, ... and the count itself cover every width.
    for (int part = 1; part <= count; part *= 10)
        widest = std::max(widest, static_cast<int>(FormatSmsNumbering(numbering, part, count).size()));
    widest = std::max(widest, static_cast<int>(FormatSmsNumbering(numbering, count, count).size()));
    return widest;
}

} // namespace

QString BracketedSignature(const QString& signature) {
    return QStringLiteral("【") + signature + QStringLiteral("】");
}

QString ComposeSmsText(const QString& content, const QString& hint, const QString& signature, bool sign) {
    QString text = content + hint;
    if (sign)
        text += BracketedSignature(signature);
    return text;
}

bool RemoveBracketedSignature(QString* content, const QString& signature) {
    if (!content || signature.isEmpty())
        return false;
    const QString bracketed = BracketedSignature(signature);
    // Without the bracketed text nothing changes and false is returned; QString::remove takes out
    // every occurrence, not only the trailing one.
    if (!content->contains(bracketed))
        return false;
    content->remove(bracketed);
    return true;
}

bool HasWideChar(QStringView text) {
    // Compares UTF-16 code units, so each half of a surrogate pair counts as wide, because both
    // halves lie above 0xFF.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
}

LongSmsCap CheckLongSmsCap(int composedLength, int contentLength, bool wide) {
    LongSmsCap cap;
    const int limit = wide ? 500 : 1000;
    if (composedLength <= limit)
        return cap;
    cap.exceeded = true;
    // Hint and signature stay whole; the content gives way.
    const int extra = std::max(0, composedLength - contentLength);
    // Example: a wide text composed to 520 with content 480 gives extra 40 and a cut to 460, and
    // 460 + 40 = 500. When the hint and signature alone pass the limit, the cut is 0 and the text
    // still exceeds the limit.
    cap.cutContentTo = std::max(0, std::min(contentLength, limit - extra));
    cap.warning = wide ? QCoreApplication::translate("SmsText", "单条长短信内容总长度不能超过500")
                       : QCoreApplication::translate("SmsText", "单条单字节长短信内容总长度不能超过1000");
    return cap;
}

int SmsPartLength(bool wide) {
    return wide ? kWideSmsLength : kNarrowSmsLength;
}

bool NeedsSplit(int composedLength, bool wide) {
    return composedLength > SmsPartLength(wide);
}

QStringList SplitSmsText(const QString& body, const QString& bracketedSignature,
                         const SmsNumbering& numbering) {
    // The signature's characters count too, so a narrow body under a wide signature is split at
    // 70.
    const bool wide = HasWideChar(body) || HasWideChar(bracketedSignature);
    const int partLength = SmsPartLength(wide);
    const int length = static_cast<int>(body.size());
    const int signature = static_cast<int>(bracketedSignature.size());
    // A text that fits one SMS gets no numbering, and the signature follows the body directly.
    if (length + signature <= partLength)
        return {body + bracketedSignature};

    // The numbering's width depends on the count and the count on the
    // capacity the numbering leaves: start from one part and raise the count
    // until the body fits the capacity that count leaves. The count never
    // falls back, and the capacity is at least 1, so this ends.
    int count = 1;
    int capacity = 1;
    for (;;) {
        // Example, assuming a numbering 5 wide for counts below 10: part length 70 and a
        // 6-character signature leave 59. A body of 150 then needs 3 parts, and at count 3 the
        // capacity is still 59, so the loop stops.
        capacity = std::max(1, partLength - signature - NumberingWidth(numbering, count));
        const int needed = std::max(1, CeilDiv(length, capacity));
        if (needed <= count)
            break;
        count = needed;
    }
    // The loop can end with a count above what the final capacity needs; recounting drops the
    // parts whose slice of the body would be empty, while every slice keeps the capacity the loop
    // settled on.
    count = CeilDiv(length, capacity);

    QStringList parts;
    parts.reserve(count);
    for (int part = 1; part <= count; ++part) {
        // Slices follow one another, each capacity long except the last, which takes the
        // remainder.
        QString text = FormatSmsNumbering(numbering, part, count) + body.mid((part - 1) * capacity, capacity);
        // Only the last part carries the signature, yet the capacity left room for it in every
        // part.
        if (part == count)
            text += bracketedSignature;
        parts.append(text);
    }
    return parts;
}

QStringList SmsParts(const QString& body, const QString& bracketedSignature, bool longSms,
                     const SmsNumbering& numbering) {
    if (longSms)
        return {body + bracketedSignature};
    return SplitSmsText(body, bracketedSignature, numbering);
}

QStringList SmsPartsOfText(const QString& text, const QString& bracketedSignature, bool longSms,
                           const SmsNumbering& numbering) {
    // The signature is taken off only when it ends the text; a text that holds it anywhere else is
    // split whole, with no signature added to its last part.
    if (!bracketedSignature.isEmpty() && text.endsWith(bracketedSignature))
        return SmsParts(text.left(text.size() - bracketedSignature.size()), bracketedSignature, longSms,
                        numbering);
    return SmsParts(text, QString(), longSms, numbering);
}

int ChargePerNumber(int composedLength, bool wide, bool longSms, int partCount) {
    if (!longSms)
        return std::max(1, partCount);
    // Example: with longSms, a wide composed text of 150 is above 70 and charges ceil(150 / 67) =
    // 3, while one of 70 charges 1.
    if (composedLength > SmsPartLength(wide))
        return CeilDiv(composedLength, kLongSmsPartLength);
    return 1;
}

int RecordPartCount(const QString& text) {
    const int length = static_cast<int>(text.size());
    // Example: a narrow text of 150 passes 140 and counts ceil(150 / 67) = 3 parts; a narrow text
    // of 140 counts 1.
    if (length > SmsPartLength(HasWideChar(text)))
        return CeilDiv(length, kLongSmsPartLength);
    return 1;
}

qint64 ChargeTotal(int perNumber, qint64 domestic, qint64 international) {
    // The int perNumber is promoted to qint64 in the multiplication. Example: 2 parts, 10 domestic
    // and 1 international give 20 + 24 = 44.
    return perNumber * domestic + kInternationalChargeFactor * perNumber * international;
}

QString FormatChargeTotal(qint64 total) {
    // The count goes in by replacing %d, so the translated text must keep that literal
    // placeholder.
    return QCoreApplication::translate("CDlgSendSMS", "%d 条")
        .replace(QLatin1String("%d"), QString::number(total));
}

SmsCount CountSms(const SmsCountInput& input) {
    SmsCount count;
    const QString bracketed = input.sign ? BracketedSignature(input.signature) : QString();
    QString content = input.content;
    // Wideness is judged on the uncut content first, because the cap itself depends on it.
    count.wide = HasWideChar(content) || HasWideChar(input.hint) || HasWideChar(bracketed);
    if (input.longSms) {
        const int composedLength = static_cast<int>(content.size() + input.hint.size() + bracketed.size());
        count.cap = CheckLongSmsCap(composedLength, static_cast<int>(content.size()), count.wide);
        if (count.cap.exceeded) {
            content.truncate(count.cap.cutContentTo);
            // Cutting may have removed the only wide character, so wideness is judged again for
            // the part length and the charge.
            count.wide = HasWideChar(content) || HasWideChar(input.hint) || HasWideChar(bracketed);
        }
    }
    const QString body = content + input.hint;
    count.composed = body + bracketed;
    // With longSms this yields one part however long the text is; the charge then comes from the
    // composed length, not from the part count.
    count.parts = SmsParts(body, bracketed, input.longSms, input.numbering);
    count.perNumber = ChargePerNumber(static_cast<int>(count.composed.size()), count.wide, input.longSms,
                                      static_cast<int>(count.parts.size()));
    return count;
}

int PerMsgPartCount(const QString& text) {
    const qsizetype length = text.size();
    if (length <= kWideSmsLength)
        return length > 0 ? 1 : 0;
    // Unlike RecordPartCount, the threshold here is 70 whatever the characters, so a narrow text
    // of 100 still gives 2.
    return static_cast<int>((length + kLongSmsPartLength - 1) / kLongSmsPartLength);
}

int TaskMessagePartCount(const QString& text) {
    const qsizetype length = text.size();
    if (length <= kWideSmsLength)
        return length > 0 ? 1 : 0;
    return static_cast<int>((length + kTaskSmsPartLength - 1) / kTaskSmsPartLength);
}
