#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Splits a script of plain statements at the semicolons that end them; a
// semicolon inside a quoted text or a "--" comment does not count.
QStringList SplitSqlScript(const QString& script);

// Runs every statement of the script in one transaction; on the first failure
// nothing stays and `error` tells which statement failed and why.
bool RunSqlScript(QSqlDatabase db, const QString& script, QString* error);

// The text of a script shipped inside the program (":/schema/NAME").
QString ShippedScript(const QString& name);
