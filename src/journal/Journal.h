#pragma once

#include "JournalEntry.h"
#include "db/TransactionObserver.h"

#include <QDateTime>
#include <QList>
#include <QString>

class CDbRecordset;

// The journal of every write the program makes, and where it is kept: the
// table TolvaneJournal of the service's database when a DBA created it
// (written in the same transaction as the change, seen by every operator),
// otherwise the file journal.sqlite in this user's data folder (written
// pending before the change commits and settled after it).
namespace Journal {

enum class Where { Local, Shared };

// Opens the journal for theConnection as now open (its own thread hops to
// the database thread): looks for the shared table, else opens the local
// file and settles the entries a crash left pending against the database.
// Gives what the user should hear (empty when nothing); also done by the
// first write of a connection that was not opened through here.
QString Open();
// Where entries of the open connection go.
Where InUse();
// "数据库表 TolvaneJournal" or "本机文件 /home/…/journal.sqlite".
QString WhereText();

// The local file; tests point it elsewhere. Empty: the user's data folder.
QString LocalFile();
void SetLocalFile(const QString& path);

// Entries of the open database from `sinceUtc` on (all of them for an
// invalid one), newest first. False with `error` when they cannot be read.
[[nodiscard]] bool LoadEntries(const QDateTime& sinceUtc, QList<Entry>& entries, QString* error = nullptr);
// One entry by its number; false when there is none or it cannot be read.
[[nodiscard]] bool LoadEntry(qint64 id, Entry& entry, QString* error = nullptr);

// Whether `entry` matches the filters as an operator types them: the table
// (its name or its Chinese name), the key (in the entry's key or any of its
// rows' keys) and the operator (database user, computer user or host), each
// as contained text in any letter case; empty ones match everything.
bool Matches(const Entry& entry, const QString& table, const QString& key, const QString& who = QString());

// The record of one user action, given to the transaction that makes it.
// Inside the transaction: Watch reads a subject's rows as they are before
// the change (locked, where reads lock rows) and again just before the
// commit. The entry is written with the commit: in the same transaction to
// the shared table (a failure there rolls the change back), or pending to
// the local file and settled after the commit (a failure there is told and
// never undoes the change).
class Recorder : public TransactionObserver
{
public:
    Recorder(Action action, const QString& table, const QString& key);

    // False when the rows could not be read (the connection's last error
    // says why); the caller gives up its transaction.
    // `now`, when given, gets the rows as read.
    [[nodiscard]] bool Watch(Subject subject, const QStringList& key, QList<Row>* now = nullptr);
    // For a row that cannot be there before (its key is unique and was
    // found free): read only after the change.
    void WatchAdded(Subject subject, const QStringList& key);
    // For rows the change deletes: read before, none after.
    [[nodiscard]] bool WatchDeleted(Subject subject, const QStringList& key);
    // A change whose rows the caller has read or written itself; kept only
    // as the text the entry stores (an import adds one per vehicle).
    void Add(const Change& change);
    // Replaces the entry's key (known only once the save has merged).
    void SetKey(const QString& key) { m_entry.key = key; }

    // Opens the journal for the connection when not done yet; false when
    // that was stopped (the cancel or the bound), with the stop's words.
    bool BeforeBegin(QString& error) override;
    bool BeforeCommit(QString& error) override;
    void AfterCommit(bool committed) override;

    // Writes an entry for work that was not one transaction (commands
    // queued one by one): pending before, settled with `changes` after.
    bool WritePending();
    void Settle(const QList<Change>& changes);

private:
    struct Watched
    {
        Subject subject;
        QStringList key;
        int change;        // index into m_entry.changes
        bool reread = true; // false: known to be gone after
    };
    // The entry's changes as stored (UTF-8): the watched ones, then those added.
    QByteArray changesText() const;

    Entry m_entry; // its changes: the watched ones
    QByteArray m_added;
    QList<Watched> m_watched;
    qint64 m_localId = 0;
};

// The current row of `rs` (a select of every column of `table`) in the
// journal's column order.
Row CurrentRow(CDbRecordset& rs, const QString& table);

// Reads a subject's rows now; false when the read failed.
[[nodiscard]] bool ReadRows(Subject subject, const QStringList& key, QList<Row>& rows, bool lock = false);

// The word the user hears when a journal write failed.
QString WriteFailedText(const QString& why);

} // namespace Journal
