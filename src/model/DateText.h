#pragma once

#include <QDateTime>
#include <QString>

// Dates travel to and from the database as the 19-character local time text
// "yyyy-MM-dd HH:mm:ss".
QString FormatDateTime(const QDateTime& dateTime);

// Reads such a text back by fixed character positions (year 0-3, month 5-6,
// day 8-9, hour 11-12, minute 14-15, second 17-18), each piece by its leading
// digits. Text that names no real date and time (empty, malformed, a 30th of
// February) gives an invalid QDateTime; callers then keep what they had.
QDateTime ParseDateTime(const QString& text);
