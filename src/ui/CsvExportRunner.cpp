#include "CsvExportRunner.h"

#include "FileDialogLocale.h"
#include "MessageBoxes.h"
#include "ModalDialogs.h"
#include "db/DbConnection.h"
#include "db/DbThread.h"
#include "db/StatementStop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

std::unique_ptr<QFileDialog> CsvExportRunner::CreateExportFileDialog(QWidget* parent, const QString& storedPath)
{
    auto dialog = std::make_unique<QFileDialog>(parent, QStringLiteral("另存为"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    UseProgramLocale(*dialog);
    // Overwriting is confirmed (Qt's default); Qt's dialog has no read-only box.
    const QStringList filters = {QStringLiteral("CSV(逗号分隔) (*.csv)"), QStringLiteral("文本文件(逗号分隔)(*.txt)"),
                                 QStringLiteral("All Files(*.*)")};
    dialog->setNameFilters(filters);
    // A name typed without a suffix gets the chosen filter's, as Windows'
    // own save dialog does.
    dialog->setDefaultSuffix(SuffixForFilter(filters.first()));
    QFileDialog* d = dialog.get();
    QObject::connect(d, &QFileDialog::filterSelected, d,
                     [d](const QString& filter) { d->setDefaultSuffix(SuffixForFilter(filter)); });
    if (!storedPath.isEmpty()) {
        dialog->selectFile(storedPath);
    } else {
        const QString folder = LastExportFolder();
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            dialog->setDirectory(folder);
    }
    dialog->setAccessibleName(dialog->windowTitle());
    return dialog;
}

QString CsvExportRunner::SuffixForFilter(const QString& filter)
{
    if (filter.contains(QLatin1String("*.csv")))
        return QStringLiteral("csv");
    if (filter.contains(QLatin1String("*.txt")))
        return QStringLiteral("txt");
    return QStringLiteral("Txt");
}

namespace {
// The user's own settings, not TLConfig.ini: the folder is a habit of this
// user on this machine, not a setting of the installation.
std::unique_ptr<QSettings> userSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Tolvane"),
                                       QStringLiteral("Tolvane"));
}
const char* const kLastFolderKey = "export/lastFolder";
} // namespace

QString CsvExportRunner::LastExportFolder()
{
    return userSettings()->value(QLatin1String(kLastFolderKey)).toString();
}

void CsvExportRunner::RememberExportFolder(const QString& folder)
{
    userSettings()->setValue(QLatin1String(kLastFolderKey), folder);
}

int CsvExportRunner::ProgressStep()
{
    return 256;
}

bool CsvExportRunner::ChooseExportFile(QWidget* parent, QString& storedPath)
{
    const std::unique_ptr<QFileDialog> dialog = CreateExportFileDialog(parent, storedPath);
    return ChooseFileWith(*dialog, storedPath);
}

bool CsvExportRunner::ChooseFileWith(QFileDialog& dialog, QString& storedPath)
{
    QString chosen;
    // Some platforms' dialogs move the current folder; relative paths
    // elsewhere in the program must not notice.
    const QString current = QDir::currentPath();
    if (ModalDialogs::Run(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        chosen = dialog.selectedFiles().first();
    QDir::setCurrent(current);
    if (chosen.isEmpty())
        return false;
    storedPath = chosen;
    RememberExportFolder(QFileInfo(chosen).absolutePath());
    return true;
}

bool CsvExportRunner::ExportToStoredPath(QWidget* parent, ExportKind kind, QString& storedPath)
{
    // The walk and the file are one piece of work on the database thread, the
    // rows streaming from the server. After half a second the wait window
    // shows it with 取消, which stops the statement under way or, between
    // rows, the export: either way the old file stays as it was.
    const ExportResult result = DbThread::Call([&] {
        ExportResult r = ExportToCsv(
            kind, storedPath,
            [](qint64 rows) {
                DbThread::TellProgress(QStringLiteral("已导出 %1 行……").arg(rows));
                return !theConnection.Stop().Refusing();
            },
            ProgressStep());
        if (r.status != ExportResult::Done && theConnection.Stop().Stopped() == StatementStop::Cancelled)
            r.status = ExportResult::Cancelled;
        return r;
    });

    switch (result.status) {
    case ExportResult::Done:
        storedPath.clear();
        MessageBoxes::showDone(parent, ExportDoneMessage());
        return true;
    case ExportResult::Cancelled:
        return false;
    case ExportResult::QueryFailed:
    case ExportResult::WalkFailed:
    case ExportResult::FileError:
        break;
    }
    MessageBoxes::showResult(parent, result.error);
    return false;
}

bool CsvExportRunner::RunExportWithDialog(QWidget* parent, ExportKind kind, QString& storedPath)
{
    if (!ChooseExportFile(parent, storedPath))
        return false;
    return ExportToStoredPath(parent, kind, storedPath);
}
