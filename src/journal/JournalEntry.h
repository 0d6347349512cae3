#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// One entry of the journal: who changed what, and every row it touched as
// it was before and after. Free of any database: the journal's stores read
// and write entries as these values.
namespace Journal {

// What a user action did. Stored by these codes; shown by ActionText.
enum class Action { Add, Change, Delete, Assign, Send, Import, Restore, Undo, UndoImport };
QString ActionCode(Action action);      // "add", "change", ...
bool ActionFromCode(const QString& code, Action& action);
QString ActionText(Action action);      // "增加", "修改", ...

// What a change is about: a table's rows under one key. The kinds name the
// lookups the journal reads rows by.
enum class Subject {
    Account,      // UserInfo by UserId
    LinksOfUser,  // UserVehicle by UserId
    Vehicle,      // VehicleInfo by SimId
    LinksOfSim,   // UserVehicle by SimId
    Manufacturer, // GpsManufacturer by ManufacturerID
    VehicleLine,  // gjvehicleline by simid
    Stations,     // gjstationline by simid and linename
    Commands      // EQUIPMENTINITIALIZTION by SIMID (rows are only ever added)
};
QString SubjectCode(Subject subject);
bool SubjectFromCode(const QString& code, Subject& subject);

// The table a subject's rows live in, with its columns in the order a row
// image holds them.
QString TableOf(Subject subject);
const QStringList& ColumnsOf(const QString& table);
// What the operator calls a column ("SIM卡号"); the column's own name when
// it has no Chinese name.
QString ColumnLabel(const QString& table, const QString& column);
// What the operator calls a table's rows ("帐号", "车辆分配").
QString TableLabel(const QString& table);
// Columns that hold a password: shown as ●●●, never printed.
bool IsSecretColumn(const QString& table, const QString& column);

// One row: its values in the column order of its table (a null value is
// NULL).
using Row = QVariantList;

// The rows of one subject under one key, before and after the action.
struct Change
{
    Subject subject = Subject::Account;
    QStringList key;
    QList<Row> before;
    QList<Row> after;
};

struct Entry
{
    qint64 id = 0;
    QDateTime time; // UTC
    QString dbUser;
    QString osUser;
    QString host;
    Action action = Action::Change;
    QString table;
    QString key;
    QList<Change> changes;
    // Of the local file: "pending" while its change was not known to have
    // committed, "uncertain" when a start could not tell; empty when settled.
    QString state;

    // Whether the entry is for an action the journal can take back.
    bool Restorable() const;
    // What taking it back is called: "恢复", "撤销" or "撤销导入"; empty
    // when it cannot be.
    QString RestoreText() const;
};

// The changes as stored text (JSON) and back. False for text that is not
// what ChangesToText writes; `changes` is then untouched.
QString ChangesToText(const QList<Change>& changes);
// The same as UTF-8, a change at a time: adds one to `out`, comma
// separated; the stored text is the list of them in brackets.
void AppendChangeText(QByteArray& out, const Change& change);
bool ChangesFromText(const QString& text, QList<Change>& changes);
bool ChangesFromUtf8(const QByteArray& text, QList<Change>& changes);

// A value as compared and shown: NULL and empty text alike (Oracle stores
// one for the other), numbers in decimal.
QString ValueText(const QVariant& value);
// Whether two rows hold the same values, compared as ValueText.
bool SameRow(const Row& a, const Row& b);
// Whether two lists of rows hold the same rows, in any order.
bool SameRows(const QList<Row>& a, const QList<Row>& b);

// The columns whose values differ between the entry's rows before and after
// (by label), in column order, each once.
QStringList ChangedColumns(const Entry& entry);

// The time as the operator reads it: local, "yyyy-MM-dd HH:mm:ss".
QString TimeText(const QDateTime& utc);
// The time as stored: UTC, "yyyy-MM-ddTHH:mm:ss.zzzZ", which sorts as text.
QString StoredTime(const QDateTime& utc);
QDateTime FromStoredTime(const QString& text);

// The operator as a line: "dbuser（osuser@host）".
QString OperatorText(const Entry& entry);

} // namespace Journal
