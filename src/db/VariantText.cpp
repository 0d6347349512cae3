/*
 * Turns column values into display text and integers, and reads integers out of text.
 * VariantToText and VariantToInt each switch on the value's meta type, and an invalid or null
 * value gives empty text or 0. VariantToInt64 handles the 64-bit, real and text cases itself and
 * passes every other type to VariantToInt. Text is read by LeadingInt64, whose result LeadingInt
 * clamps to 32 bits.
 */
#include "VariantText.h"

#include <QDateTime>
#include <QMetaType>

#include <algorithm>
#include <climits>
#include <limits>
#include <cmath>
#include <cstdint>

namespace {
// Every date, date-time and time value goes through dateText with this format, so all three print
// the same way.
const char kDateFormat[] = "yyyy-MM-dd HH:mm:ss";

// Date values with no day part count from the OLE zero day, as the old data
// objects handed them over.
const QDate kZeroDay(1899, 12, 30);

QString dateText(const QDateTime& dt)
{
    return dt.isValid() ? dt.toString(QLatin1String(kDateFormat)) : QString();
}

// Only these six characters count as blanks, for both LeadingInt64 and TrimBlanks; other white
// space, such as a non-breaking space, is kept.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

bool fitsInt32(qint64 v)
{
    return v >= INT_MIN && v <= INT_MAX;
}
} // namespace

QString VariantToText(const QVariant& value)
{
    // A value with no type or a SQL null gives empty text, not the default case's "UN_KNOW".
    if (!value.isValid() || value.isNull())
        return QString();

    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
        return QString::number(value.toInt());
    case QMetaType::UShort:
        return QString::number(value.value<ushort>());
    case QMetaType::UInt:
    case QMetaType::ULong:
        return QString::number(static_cast<qint32>(value.toUInt()));
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QString::number(static_cast<unsigned char>(value.value<signed char>()));
    case QMetaType::LongLong:
        // Qt drivers hand every integer column over as 64 bits: read its value.
        return QString::number(value.toLongLong());
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Float:
        // Reals get a fixed number of decimals: a float 1.5 prints as "1.5000", a double 1.5 as
        // "1.50000000".
        return QString::asprintf("%.4f", static_cast<double>(value.toFloat()));
    case QMetaType::Double:
        return QString::asprintf("%.8f", value.toDouble());
    case QMetaType::QDateTime:
        return dateText(value.toDateTime());
    case QMetaType::QDate:
        return dateText(value.toDate().startOfDay());
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        // A time alone is placed on the zero day, so 13:05:00 prints as "1899-12-30 13:05:00".
        return t.isValid() ? dateText(QDateTime(kZeroDay, t)) : QString();
    }
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        // Binary data is only marked, never printed; any type not listed above gets "UN_KNOW".
        return QStringLiteral("[BLOB]");
    default:
        return QStringLiteral("UN_KNOW");
    }
}

int VariantToInt(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0;

    switch (value.metaType().id()) {
    case QMetaType::Bool:
        // True reads as -1 and false as 0.
        return value.toBool() ? -1 : 0;
    case QMetaType::Short:
        return value.value<short>();
    case QMetaType::UShort:
        return static_cast<qint16>(value.value<ushort>());
    case QMetaType::Int:
    case QMetaType::Long:
        return value.toInt();
    case QMetaType::UInt:
    case QMetaType::ULong:
        return static_cast<qint32>(value.toUInt());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return static_cast<unsigned char>(value.value<signed char>());
    case QMetaType::LongLong: {
        const qint64 v = value.toLongLong();
        // A 64-bit value outside the 32-bit range reads as 0 instead of being cut down: 3000000000
        // gives 0.
        return fitsInt32(v) ? static_cast<int>(v) : 0;
    }
    case QMetaType::ULongLong: {
        const quint64 v = value.toULongLong();
        return v <= static_cast<quint64>(INT_MAX) ? static_cast<int>(v) : 0;
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        // Rounds half up by adding 0.5 and truncating: 2.5 gives 3, 2.4 gives 2. The range test
        // below is negated so a NaN, which fails every comparison, also gives 0, as does any
        // result outside the int range.
        const double r = std::trunc(value.toDouble() + 0.5);
        if (!(r >= INT_MIN && r <= INT_MAX))
            return 0;
        return static_cast<int>(r);
    }
    case QMetaType::QString:
        // Text is read by its leading digits: " 42abc" gives 42, "abc" gives 0.
        return LeadingInt(value.toString());
    default:
        return 0;
    }
}

qint64 VariantToInt64(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return 0;
    switch (value.metaType().id()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULongLong: {
        const quint64 v = value.toULongLong();
        return v <= quint64(std::numeric_limits<qint64>::max()) ? qint64(v) : 0;
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double r = std::trunc(value.toDouble() + 0.5);
        // The bounds sit just inside the qint64 range of about 9.22e18, so the cast never receives
        // a value it cannot hold.
        if (!(r >= -9.2e18 && r <= 9.2e18))
            return 0;
        return qint64(r);
    }
    case QMetaType::QString:
        return LeadingInt64(value.toString());
    default:
        // Every other type, booleans and the narrower integers among them, follows the 32-bit
        // rule.
        return VariantToInt(value);
    }
}

int LeadingInt(QStringView text)
{
    // Clamps instead of truncating: "9999999999" reads as 2147483647.
    return int(std::clamp<qint64>(LeadingInt64(text), INT_MIN, INT_MAX));
}

qint64 LeadingInt64(QStringView text)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Saturates at the limits instead of overflowing.
    qint64 v = 0;
    bool saturated = false;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const int digit = text[i].unicode() - u'0';
        // Tests before multiplying so v itself never overflows; once a digit would pass kMax the
        // flag is set, and the remaining digits are only consumed until the first non-digit.
        if (v > (kMax - digit) / 10)
            saturated = true;
        else if (!saturated)
            v = v * 10 + digit;
    }
    if (saturated)
        return negative ? std::numeric_limits<qint64>::min() : kMax;
    // Without any digits v stays 0, so "", "-" and "x1" all read as 0.
    return negative ? -v : v;
}

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    // Text made only of blanks gives empty text, since begin has reached end.
    return text.mid(begin, end - begin);
}
