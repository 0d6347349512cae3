#pragma once

#include "ConflictDialog.h"
#include "model/RowMerge.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

// A save that merges, run to its end as every editor runs it: `save(mineWins)`
// saves; when it clashes, the conflict window (naming the row as `what`)
// asks, and "用我的值覆盖" saves again with the clashes shown settled for the
// typed values (a clash that arose since is asked about again). Returns the
// last outcome; for Clashed, `choice` is TakeTheirs or BackToEditing and
// nothing was written.
MergedSave RunMergedSave(QWidget* parent, const QString& what,
                         const std::function<MergedSave(const QList<int>& mineWins)>& save,
                         const std::function<QString(int field, const QString& value)>& display,
                         CConflictDialog::Choice& choice);

// "该车辆已被他人删除" with "重新增加" and "放弃": true for 重新增加.
bool AskAddAgain(QWidget* parent, const QString& deletedText);
