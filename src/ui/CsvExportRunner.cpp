#include "CsvExportRunner.h"

#include "FileDialogLocale.h"
#include "MessageBoxes.h"
#include "ModalDialogs.h"
#include "db/DbConnection.h"
#include "db/DbThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSettings>
#include <QTimer>

#include <atomic>

namespace {
int g_progressDelayMs = 500;
} // namespace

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

void CsvExportRunner::SetProgressDelay(int milliseconds)
{
    g_progressDelayMs = milliseconds;
}

int CsvExportRunner::ProgressDelay()
{
    return g_progressDelayMs;
}

int CsvExportRunner::ProgressStep()
{
    return 256;
}

bool CsvExportRunner::ChooseExportFile(QWidget* parent, QString& storedPath)
{
    QString chosen;
    // Some platforms' dialogs move the current folder; relative paths
    // elsewhere in the program must not notice.
    const QString current = QDir::currentPath();
    const std::unique_ptr<QFileDialog> dialog = CreateExportFileDialog(parent, storedPath);
    if (ModalDialogs::Run(*dialog) == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
        chosen = dialog->selectedFiles().first();
    QDir::setCurrent(current);
    if (chosen.isEmpty())
        return false;
    storedPath = chosen;
    RememberExportFolder(QFileInfo(chosen).absolutePath());
    return true;
}

bool CsvExportRunner::ExportToStoredPath(QWidget* parent, ExportKind kind, QString& storedPath)
{
    ExportResult result;
    {
        // Shown only when the export takes longer than a moment; until it
        // ends, the window repaints and the cancel button answers. The rows
        // are walked and written on the database thread; the count and the
        // cancel cross over as plain values.
        QProgressDialog progress(QStringLiteral("正在导出……"), QStringLiteral("取消"), 0, 0, parent);
        progress.setWindowTitle(MessageBoxes::applicationCaption());
        progress.setAccessibleName(QStringLiteral("导出进度"));
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setMinimumDuration(g_progressDelayMs);
        progress.setValue(0);
        std::atomic<qint64> written{0};
        std::atomic<bool> cancelled{false};
        const auto showCount = [&] { progress.setLabelText(QStringLiteral("已导出 %1 行……").arg(written.load())); };
        const bool here = DbThread::OnIt();
        // A cancel also stops a statement that waits on the server (one on
        // this thread cannot be waiting while the button is pressed).
        QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
            cancelled = true;
            if (!here)
                theConnection.Stop().Stop(StatementStop::Cancelled);
        });
        const auto work = [&] {
            result = ExportToCsv(
                kind, storedPath,
                [&](qint64 rows) {
                    written = rows;
                    if (here) {
                        showCount();
                        QCoreApplication::processEvents();
                    }
                    return !cancelled;
                },
                ProgressStep());
        };
        DbThread::RunShowing(work, [&](DbThread::Waiting& waiting) {
            // The export's own window in place of the general one.
            QEventLoop loop;
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, &progress, showCount);
            tick.start(100);
            waiting.SetOnFinished([&loop] { loop.quit(); });
            showCount();
            progress.show();
            if (!waiting.IsFinished())
                loop.exec();
            waiting.SetOnFinished({});
        });
        if (cancelled && result.status != ExportResult::Done)
            result.status = ExportResult::Cancelled;
    }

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
