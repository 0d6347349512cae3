#pragma once

#include "model/CsvExport.h"

#include <QString>

#include <memory>

class QFileDialog;
class QWidget;

// The exports as the list dialogs run them. Each exporting dialog keeps one
// stored path (a QString member, initially empty) and hands it in by
// reference: it is the save dialog's initial name, it is set to the chosen
// file, and it is emptied after every finished export, so it is only ever
// shown again after an export that failed.
//
//   Account list "用户信息导出", vehicle list "导出车辆数据":
//       CsvExportRunner::RunExportWithDialog(this, ExportKind::Accounts, m_exportPath);
//   Vehicle assignment "..." and "数据导出":
//       CsvExportRunner::ChooseExportFile(this, m_exportPath);
//       CsvExportRunner::ExportToStoredPath(this, ExportKind::Assignments, m_exportPath);
//
// Every outcome is told to the user here ("完成导出", or the cause); a
// cancelled choice or a cancelled export says nothing.
class CsvExportRunner
{
public:
    // Choose the file, then export to it. True when the file was written.
    static bool RunExportWithDialog(QWidget* parent, ExportKind kind, QString& storedPath);

    // The save dialog alone: true, with `storedPath` set, when a file was
    // chosen; false and `storedPath` untouched when the dialog was cancelled.
    static bool ChooseExportFile(QWidget* parent, QString& storedPath);
    // The same for a save dialog of another kind of file (the line map's
    // pictures): shown, the current folder kept, the chosen folder remembered.
    static bool ChooseFileWith(QFileDialog& dialog, QString& storedPath);

    // Exports to `storedPath` with a progress window; an empty path is a file
    // error. True when the file was written (the path is then emptied).
    static bool ExportToStoredPath(QWidget* parent, ExportKind kind, QString& storedPath);

    // The save dialog as ChooseExportFile shows it (through ModalDialogs::Run,
    // so tests answer it without a modal loop). It opens on `storedPath`
    // when there is one, otherwise in the folder of the last chosen file; a
    // name typed without a suffix gets that of the chosen filter.
    static std::unique_ptr<QFileDialog> CreateExportFileDialog(QWidget* parent, const QString& storedPath);

    // "csv", "txt", or "Txt" for "All Files".
    static QString SuffixForFilter(const QString& filter);

    // The folder of the last file chosen for an export, kept in the user's
    // own settings (~/.config/Tolvane/Tolvane.ini); empty before the first.
    static QString LastExportFolder();
    static void RememberExportFolder(const QString& folder);

    // Rows between two turns of the event loop during an export.
    static int ProgressStep();
};
