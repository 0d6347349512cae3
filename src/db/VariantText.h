#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

// The only two ways a column value becomes display text or an integer.
QString VariantToText(const QVariant& value);
int VariantToInt(const QVariant& value);

// The integer rule widened to 64 bits, for the columns that hold telephone
// numbers: 64-bit values keep their value, texts are read by their leading
// digits, reals are rounded half up.
qint64 VariantToInt64(const QVariant& value);

// Leading-digits integer read the way atol reads it: blanks, an optional sign,
// then digits up to the first non-digit; 0 without digits. Saturates at the
// 32-bit limits instead of overflowing.
int LeadingInt(QStringView text);
qint64 LeadingInt64(QStringView text);

// Removes blanks (space, tab, line breaks) from both ends; other characters,
// the ideographic space among them, stay.
QString TrimBlanks(const QString& text);
