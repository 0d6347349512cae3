#pragma once

#include <QString>

// Work that must happen with a transaction's commit (the journal's entry of
// the change): told just before the commit, inside the transaction, and once
// the commit is known to have succeeded or not.
class TransactionObserver
{
public:
    virtual ~TransactionObserver() = default;
    // On the database thread, before the transaction begins (in the same
    // piece of work, so a cancel ends both); false gives up with `error`.
    virtual bool BeforeBegin(QString& error) = 0;
    // Inside the transaction, before the commit; false rolls the whole
    // transaction back, with `error` saying why.
    virtual bool BeforeCommit(QString& error) = 0;
    // After the commit (or the rollback that followed a failed one).
    virtual void AfterCommit(bool committed) = 0;
};
