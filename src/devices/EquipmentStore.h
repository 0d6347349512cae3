#pragma once

#include "model/RowSink.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Queuing initialisation commands for terminals, free of widgets: the
// vehicles to choose from, the SIM numbers chosen, and one queued row per
// SIM number in EQUIPMENTINITIALIZTION.
namespace EquipmentStore {

// The commands the program knows by label: label, command text.
const QList<QPair<QString, QString>>& SystemCommands();

// Every vehicle ordered by SIM number, as rows of plate, SIM number,
// vehicle number, machine number and maker's name (empty for an id no
// manufacturer has). Two queries, whatever the number of vehicles. False
// when the vehicle query fails (nothing is added then).
bool LoadVehicles(const RowSink& addRow);

// A list row as CollectCheckedSims sees it.
struct ListedVehicle
{
    QString simText; // the SIM column as shown
    bool checked = false;
};

// The SIM numbers of the checked rows in list order, blanks around them
// removed; a row whose SIM text is empty is left out.
QStringList CollectCheckedSims(const QList<ListedVehicle>& rows);

enum class CommandType { None, System, Custom };

// What a send came to, and what the user is told about it.
struct SendOutcome
{
    enum Kind {
        Queued,        // every SIM number got its row
        NoVehicle,     // nothing checked
        NoLabel,       // system command without a label
        NoCommandText, // custom command left empty
        NoType,        // neither command type chosen
        SomeFailed     // at least one row was refused; the others stay queued
    };
    Kind kind = NoType;
    QStringList failedSims;
    QStringList errors; // the database's words, each once
    int queued = 0;

    // How many failed SIM numbers (and database errors) message() names.
    static constexpr int kFailedSimsShown = 10;

    // What the box says: for SomeFailed the first kFailedSimsShown SIM
    // numbers, the count of all when there are more, and the errors.
    QString message() const;
    // Every failed SIM number and error when message() leaves some out;
    // empty otherwise.
    QString details() const;
};

// Queues one row per SIM number in `sims`, in order: the command, ISSEND
// "1" and the one time stamp `now`. A system label outside the table
// queues the empty command; a custom text is queued with the blanks around
// it removed. Each row stands alone: a refused row does not stop the others.
[[nodiscard]] SendOutcome SendCommands(CommandType type, const QString& systemLabel, const QString& customText,
                                       const QStringList& sims,
                                       const QDateTime& now = QDateTime::currentDateTime());

} // namespace EquipmentStore
