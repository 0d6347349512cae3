/*
 * Runs a second database client on a thread with its own connection: it begins a transaction, runs
 * the given statements, sleeps while holding them, then commits. Progress goes through the atomic
 * step, Starting then Holding then Committed or Failed; waitUntilHeld polls it and finish reads it
 * after joining. The error text is written before the step turns Failed, so error() reads it
 * whole.
 */
#include "OtherOperator.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace OtherOperator {

QString beginStatement(TestDb::Backend backend)
{
    return backend == TestDb::Sqlite ? QStringLiteral("begin immediate") : QStringLiteral("begin");
}

HeldTransaction::HeldTransaction(const TestDb::Scratch& db, const QStringList& statements,
                                 std::chrono::milliseconds hold)
{
    const QStringList all = QStringList{beginStatement(db.backend())} + statements;
    // A fresh name per transaction keeps concurrent or later holders apart in Qt's registry of
    // named connections.
    const QString name = QStringLiteral("operatorB_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    m_thread = std::thread([this, &db, all, hold, name] {
        {
            QSqlDatabase own = TestDb::openOwnConnection(db, name);
            QString error = own.isOpen() ? QString() : QStringLiteral("cannot connect: ") + own.lastError().text();
            QSqlQuery q(own);
            for (const QString& statement : all) {
                // After the first failure the remaining statements are skipped, and the error
                // names the statement that failed.
                if (!error.isEmpty())
                    break;
                if (!q.exec(statement))
                    error = q.lastError().text() + QStringLiteral(" in: ") + statement;
            }
            if (error.isEmpty()) {
                // Published only after every statement ran, so a waiter released by it finds the
                // changes in place and uncommitted.
                m_step = Holding;
                std::this_thread::sleep_for(hold);
                if (!q.exec(QStringLiteral("commit")))
                    error = QStringLiteral("commit: ") + q.lastError().text();
            }
            if (error.isEmpty()) {
                m_step = Committed;
            } else {
                m_error = error;
                m_step = Failed;
            }
        }
        QSqlDatabase::removeDatabase(name);
    });
}

HeldTransaction::~HeldTransaction()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool HeldTransaction::waitUntilHeld()
{
    // Polls every 10 ms with no time limit, returning once the step leaves Starting.
    while (m_step == Starting)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m_step != Failed;
}

bool HeldTransaction::finish()
{
    if (m_thread.joinable())
        m_thread.join();
    // Joined first, so the step read here is final.
    return m_step == Committed;
}

QString HeldTransaction::error() const
{
    return m_step == Failed ? m_error : QString();
}

} // namespace OtherOperator
