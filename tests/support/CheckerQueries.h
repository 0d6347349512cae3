#pragma once

#include "TestDatabases.h"

// What the program wrote, read back through a scratch database's checker
// connection; a failed query reads as the one line "query failed: <select>".
namespace TestDb {

// The first column of every row of `select`.
QStringList columnOf(Scratch& db, const QString& select);

// Every row of `select`, its values joined by '|' (NULL as "<null>").
QStringList rowsOf(Scratch& db, const QString& select);

// Statements that make every `event` ("insert", "update", "delete") on
// `table` fail with the message "refused".
QStringList refusingTrigger(Backend backend, const QString& table, const QString& event);

} // namespace TestDb
