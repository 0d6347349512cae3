#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class CConflictDialog;

// The shared conflict window "修改冲突", read and answered as a user would.
namespace DialogDriving {

// The window's rows, each "字段|原来|他人修改为|我修改为".
QStringList clashRows(CConflictDialog& dialog);

// Makes every conflict window from now on be answered with `answer` (a
// button's object name, or "escape"; see answerWindow); `seen` gets its rows,
// its note when it has one, and what `whileOpen` reads while it is open. Any
// other window fails the cast and stops the run.
void answerConflicts(const QString& answer, QStringList& seen, const std::function<QString()>& whileOpen = {});

} // namespace DialogDriving
