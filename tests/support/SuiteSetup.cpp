#include "SuiteSetup.h"

#include "DialogDriving.h"
#include "ui/MessageBoxes.h"

#include <QTest>

namespace SuiteSetup {

std::unique_ptr<TestDb::Scratch> recordedScratch()
{
    QFETCH_GLOBAL(int, backend);
    MessageBoxes::setTestMode(true);
    return std::make_unique<TestDb::Scratch>(TestDb::Backend(backend));
}

QStringList untakenMessages()
{
    const QStringList untaken = DialogDriving::shownTexts();
    MessageBoxes::setTestMode(false);
    return untaken;
}

} // namespace SuiteSetup
