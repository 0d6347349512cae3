#pragma once

#include "JournalEntry.h"
#include "model/RowMerge.h"

#include <QList>
#include <QString>

// Taking an entry of the journal back, in one transaction, itself journaled:
//  - "恢复" a delete: the rows and their links back, refused when the key
//    has been taken again;
//  - "撤销" a change: the row put back as it was, while it still holds what
//    the entry wrote in the fields the entry changed; a field changed since
//    is a clash, and nothing is written until the operator chooses;
//  - "撤销" an assignment: the account's links as they were, while they are
//    still as the entry left them;
//  - "撤销导入" an import: new vehicles removed and changed ones put back,
//    each only while it is as the import left it (a new one also without
//    links), all or nothing.
namespace Journal {

// What the operator chose after a clash: fields (indexes into the clashes'
// fields) to write as they were before the entry ("用我的值覆盖"), or to
// leave as they are now ("采用他人的值").
struct RestoreChoice
{
    QList<int> overwrite;
    QList<int> keep;
};

struct RestoreResult
{
    enum Outcome {
        Done,    // written; `message` says what
        Refused, // nothing written; `message` says why (the key taken, the rows changed since)
        Clashed, // nothing written; `clashes` to settle (original = as the entry wrote,
                 // theirs = as it is now, mine = as it was before the entry)
        Failed   // nothing written; the database's words in `message`
    };
    Outcome outcome = Failed;
    QString message;
    QList<FieldClash> clashes;
    QString what; // the row, for the conflict window ("帐号 a")
};

// Restores `entry` as its RestoreText says. Refused at once for an entry
// that cannot be taken back.
[[nodiscard]] RestoreResult Restore(const Entry& entry, const RestoreChoice& choice = {});

} // namespace Journal
