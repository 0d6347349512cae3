#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

// The only two ways a column value becomes display text or an integer.
QString VariantToText(const QVariant& value);
int VariantToInt(const QVariant& value);

// Leading-digits integer read the way atol reads it: blanks, an optional sign,
// then digits up to the first non-digit; 0 without digits. Saturates at the
// 32-bit limits instead of overflowing.
int LeadingInt(QStringView text);

// Removes blanks (space, tab, line breaks) from both ends; other characters,
// the ideographic space among them, stay.
QString TrimBlanks(const QString& text);
