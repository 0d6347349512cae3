// The value rules over any value a driver could hand over: no crash, no
// undefined behaviour, and the few promises their headers make.
#include "db/Settings.h"
#include "db/VariantText.h"
#include "model/DateText.h"

#include <QDateTime>
#include <QStringEncoder>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
template <typename T>
T take(const QByteArray& bytes)
{
    T v{};
    std::memcpy(&v, bytes.constData(), std::min(sizeof(T), size_t(bytes.size())));
    return v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const QString text = QString::fromUtf8(rest);
    QVariant value;
    switch (data[0] % 10) {
    case 0: value = QVariant(); break;
    case 1: value = (take<unsigned char>(rest) & 1) != 0; break;
    case 2: value = QVariant::fromValue(take<short>(rest)); break;
    case 3: value = take<int>(rest); break;
    case 4: value = take<qlonglong>(rest); break;
    case 5: value = take<float>(rest); break;
    case 6: value = take<double>(rest); break;
    case 7: value = QDateTime::fromMSecsSinceEpoch(take<qint64>(rest) % (Q_INT64_C(1) << 45)); break;
    case 8: value = rest; break;
    default: value = text; break;
    }
    (void)VariantToText(value);
    (void)VariantToInt(value);
    (void)VariantToInt64(value);

    (void)LeadingInt(text);
    (void)LeadingInt64(text);
    const QString trimmed = TrimBlanks(text);
    if (!text.contains(trimmed))
        abort();
    const QDateTime when = ParseDateTime(text);
    // A signed year ("-333-...") reads by the atol rule but has no
    // four-digit form to write back; every other date survives the trip.
    if (when.isValid() && when.date().year() > 0 && ParseDateTime(FormatDateTime(when)) != when)
        abort();

    const int limit = size > 1 ? data[1] % 40 : 0;
    const QString cut = CutToByteLimit(text, limit);
    QStringEncoder gb18030("GB18030");
    if (!text.startsWith(cut) || QByteArray(gb18030.encode(cut)).size() > limit)
        abort();
    return 0;
}
