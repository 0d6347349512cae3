#include "MergedSaveFlow.h"

#include "MessageBoxes.h"
#include "ModalDialogs.h"
#include "db/DbThread.h"

MergedSave RunMergedSave(QWidget* parent, const QString& what,
                         const std::function<MergedSave(const QList<int>& mineWins)>& save,
                         const std::function<QString(int field, const QString& value)>& display,
                         CConflictDialog::Choice& choice)
{
    QList<int> mineWins;
    for (;;) {
        // The locked read, the update and the commit are one piece of work.
        const MergedSave saved = DbThread::Call([&] { return save(mineWins); });
        if (saved.outcome != MergedSave::Clashed)
            return saved;
        CConflictDialog conflict(what, saved.merge.clashes, display, parent);
        ModalDialogs::Run(conflict);
        choice = conflict.choice();
        if (choice != CConflictDialog::KeepMine)
            return saved;
        // Only what was shown: a clash that arose since is asked again.
        mineWins << ClashFields(saved.merge.clashes);
    }
}

bool AskAddAgain(QWidget* parent, const QString& deletedText)
{
    return MessageBoxes::ask(parent, deletedText, QStringLiteral("重新增加"), QStringLiteral("放弃")) == MessageBoxes::Ok;
}
