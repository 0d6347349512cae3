#include "SuiteSetup.h"

#include "DialogDriving.h"
#include "db/DbConnection.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"

#include <QTest>

namespace SuiteSetup {

std::unique_ptr<TestDb::Scratch> recordedScratch()
{
    QFETCH_GLOBAL(int, backend);
    MessageBoxes::setTestMode(true);
    return std::make_unique<TestDb::Scratch>(TestDb::Backend(backend));
}

std::unique_ptr<TestDb::Scratch> connectedScratch(const QStringList& fixture, QString* error)
{
    std::unique_ptr<TestDb::Scratch> db = recordedScratch();
    if (!db->ok())
        *error = db->error();
    else if (!db->connectTheConnection())
        *error = QStringLiteral("cannot connect: ") + theConnection.LastError();
    else
        db->exec(fixture, error);
    return db;
}

QStringList closeScratch(std::unique_ptr<TestDb::Scratch>& db)
{
    ModalDialogs::SetHandler({});
    theConnection.Close();
    db.reset();
    return untakenMessages();
}

QStringList untakenMessages()
{
    const QStringList untaken = DialogDriving::shownTexts();
    MessageBoxes::setTestMode(false);
    return untaken;
}

} // namespace SuiteSetup
