#include "DateText.h"

#include "db/VariantText.h"

QString FormatDateTime(const QDateTime& dateTime)
{
    return dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime ParseDateTime(const QString& text)
{
    auto piece = [&text](qsizetype from, qsizetype length) {
        return LeadingInt(QStringView(text).mid(from, length));
    };
    const QDate date(piece(0, 4), piece(5, 2), piece(8, 2));
    const QTime time(piece(11, 2), piece(14, 2), piece(17, 2));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}
