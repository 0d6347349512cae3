/*
 * Reads the conflict window's clash table and note, and installs a handler that answers every such
 * window with one fixed answer while recording what it showed.
 */
#include "ConflictWindows.h"

#include "DialogDriving.h"
#include "ui/ConflictDialog.h"
#include "ui/ModalDialogs.h"

#include <QLabel>
#include <QTableWidget>

namespace DialogDriving {

QStringList clashRows(CConflictDialog& dialog)
{
    auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("clashes"));
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells << table->item(r, c)->text();
        rows << cells.join(u'|');
    }
    return rows;
}

void answerConflicts(const QString& answer, QStringList& seen, const std::function<QString()>& whileOpen)
{
    ModalDialogs::SetHandler([answer, &seen, whileOpen](QDialog& d) {
        auto& conflict = dynamic_cast<CConflictDialog&>(d);
        // Rows, then the note, then what whileOpen reads are appended per window, so successive
        // windows follow one another in `seen`.
        seen << clashRows(conflict);
        if (auto* note = conflict.findChild<QLabel*>(QStringLiteral("note")))
            seen << note->text();
        if (whileOpen)
            seen << whileOpen();
        // The handler's result is the window's result from answerWindow, -1 when it could not be
        // shown.
        return answerWindow(conflict, answer);
    });
}

} // namespace DialogDriving
