#include "VehicleImportDialog.h"

#include "db/DbConnection.h"
#include "db/DbThread.h"
#include "db/StatementStop.h"
#include "ui/FileDialogLocale.h"
#include "ui/FormParts.h"
#include "ui/ListFilterBox.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"
#include "ui/SortableList.h"

#include <QButtonGroup>
#include <QDir>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace FormParts;
using namespace VehicleImport;

namespace {
// Conflicts listed in the result box itself; the rest behind its details.
constexpr int kConflictsShown = 10;

// A progress window that shows itself only for work that takes a while.
class ImportProgress
{
public:
    ImportProgress(QWidget* parent, const QString& text)
        : m_dialog(text, QStringLiteral("取消"), 0, 100, parent)
    {
        m_dialog.setWindowTitle(MessageBoxes::applicationCaption());
        m_dialog.setAccessibleName(QStringLiteral("导入进度"));
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setAutoClose(false);
        m_dialog.setAutoReset(false);
        m_dialog.setMinimumDuration(500);
        m_dialog.setValue(0);
    }

    Progress callback()
    {
        return [this](qint64 done, qint64 total) {
            m_dialog.setValue(total > 0 ? int(done * 100 / total) : 100);
            QCoreApplication::processEvents();
            return !m_dialog.wasCanceled();
        };
    }

private:
    QProgressDialog m_dialog;
};
} // namespace

QString CVehicleImportDialog::ChooseImportFile(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("导入车辆"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    UseProgramLocale(dialog);
    dialog.setNameFilters({QStringLiteral("CSV(逗号分隔) (*.csv)"), QStringLiteral("文本文件(逗号分隔)(*.txt)"),
                           QStringLiteral("All Files(*.*)")});
    if (ModalDialogs::Run(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

Preview CVehicleImportDialog::LoadPreview(QWidget* parent, const QString& path)
{
    ImportProgress progress(parent, QStringLiteral("正在读取 %1……").arg(QFileInfo(path).fileName()));
    return PreviewFile(path, progress.callback());
}

CVehicleImportDialog::CVehicleImportDialog(const QString& path, const Preview& preview, QWidget* parent)
    : QDialog(parent)
    , m_preview(preview)
    , m_lines(new CSortableList(this))
{
    setWindowTitle(QStringLiteral("导入车辆"));
    setAccessibleName(windowTitle());

    auto* file = new QLabel(QStringLiteral("文件：%1（%2）").arg(QDir::toNativeSeparators(path), preview.encoding), this);
    file->setObjectName(QStringLiteral("file"));
    file->setAccessibleName(file->text());
    auto* counts = new QLabel(CountsText(preview), this);
    counts->setObjectName(QStringLiteral("counts"));
    counts->setAccessibleName(counts->text());

    ListParts::SetColumns(m_lines, QStringLiteral("导入预览"), QStringLiteral("lines"),
                          {{u"行", 60}, {u"SIM卡号", 120}, {u"结果", 60}, {u"说明", 420}});
    for (const PreviewLine& line : preview.lines) {
        const QString note = line.status == LineStatus::Changed ? line.changed.join(QStringLiteral("、"))
                                                                : line.reason;
        m_lines->AddRow(QString::number(line.line), line.simId, StatusText(line.status), note);
    }

    m_addOnly = new QRadioButton(QStringLiteral("只增加新车辆"), this);
    m_addOnly->setObjectName(QStringLiteral("addOnly"));
    m_addOnly->setAccessibleName(m_addOnly->text());
    m_alsoUpdate = new QRadioButton(QStringLiteral("增加新车辆，也修改已有车辆"), this);
    m_alsoUpdate->setObjectName(QStringLiteral("alsoUpdate"));
    m_alsoUpdate->setAccessibleName(m_alsoUpdate->text());
    auto* modes = new QButtonGroup(this);
    modes->addButton(m_addOnly);
    modes->addButton(m_alsoUpdate);
    m_addOnly->setChecked(true);

    QPushButton* import = FormButton(this, QStringLiteral("导入"), QStringLiteral("import"));
    QPushButton* cancel = FormButton(this, QStringLiteral("取消"), QStringLiteral("cancel"));
    connect(import, &QPushButton::clicked, this, &CVehicleImportDialog::OnImport);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_addOnly);
    buttons->addWidget(m_alsoUpdate);
    buttons->addStretch(1);
    buttons->addWidget(import);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(file);
    layout->addWidget(counts);
    layout->addWidget(ListFilterBox::Wrap(m_lines), 1);
    layout->addLayout(buttons);
    resize(760, 520);
}

void CVehicleImportDialog::OnImport()
{
    const Mode mode = m_alsoUpdate->isChecked() ? Mode::AddAndUpdate : Mode::AddOnly;
    const int changes = m_preview.newCount + (mode == Mode::AddAndUpdate ? m_preview.changedCount : 0);
    if (changes == 0) {
        MessageBoxes::showResult(this, QStringLiteral("没有要写入的车辆。"));
        return;
    }
    // The whole write is one piece of work on the database thread; after half
    // a second the wait window shows it with 取消, which stops the statement
    // under way and, between statements, the import itself.
    m_result = DbThread::Call([&] {
        ImportResult result =
            Apply(m_preview, mode, [](qint64 done, qint64 total) {
                DbThread::TellProgress(QStringLiteral("已写入 %1 / %2 辆……").arg(done).arg(total));
                return !theConnection.Stop().Refusing();
            });
        if (result.status == ImportResult::Failed && theConnection.Stop().Stopped() == StatementStop::Cancelled)
            result.status = ImportResult::Cancelled;
        return result;
    });
    switch (m_result.status) {
    case ImportResult::Done: {
        const QString done =
            QStringLiteral("导入完成：新增 %1 辆，修改 %2 辆").arg(m_result.added).arg(m_result.updated);
        if (m_result.conflicts.isEmpty()) {
            MessageBoxes::showDone(this, done);
        } else {
            // The first ten in the box, every one behind its details button.
            QStringList all;
            for (const ImportConflict& conflict : std::as_const(m_result.conflicts))
                all << ConflictText(conflict);
            QString text = done + QLatin1Char('\n') + ConflictCountText(m_result) + QStringLiteral("：\n")
                           + all.mid(0, kConflictsShown).join(QLatin1Char('\n'));
            if (all.size() > kConflictsShown)
                text += QStringLiteral("\n……共 %1 处冲突，见详细信息").arg(all.size());
            text += QStringLiteral("\n重新导入这个文件可以看到现在的值。");
            MessageBoxes::showResult(this, text, all.join(QLatin1Char('\n')));
        }
        accept();
        return;
    }
    case ImportResult::Cancelled:
        MessageBoxes::showResult(this, QStringLiteral("已取消导入，没有写入任何车辆。"));
        return;
    case ImportResult::Failed:
        MessageBoxes::showResult(this, QStringLiteral("导入失败！没有写入任何车辆。\n%1").arg(m_result.error));
        return;
    }
}
