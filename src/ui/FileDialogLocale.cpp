#include "FileDialogLocale.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>

namespace {
// The file model's columns of sizes and of last-modified times.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

QString dateText(const QDateTime& time)
{
    return QLocale().toString(time, QLocale::ShortFormat);
}

class ProgramLocaleColumns : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == kDateColumn)
                return dateText(files->lastModified(source));
            // Folders have no size; the model leaves their cell empty.
            if (index.column() == kSizeColumn && !files->isDir(source))
                return QLocale().formattedDataSize(files->size(source));
        }
        return QIdentityProxyModel::data(index, role);
    }
};
} // namespace

void UseProgramLocale(QFileDialog& dialog)
{
    dialog.setProxyModel(new ProgramLocaleColumns(&dialog));
    // The dialog sized the date column for the system's own format.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QString widest = dateText(QDateTime(QDate(2000, 12, 28), QTime(23, 59)));
        const int wanted = details->fontMetrics().horizontalAdvance(widest) + 3 * details->fontMetrics().averageCharWidth();
        if (details->header()->sectionSize(kDateColumn) < wanted)
            details->header()->resizeSection(kDateColumn, wanted);
    }
}
