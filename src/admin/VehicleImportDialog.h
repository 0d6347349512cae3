#pragma once

#include "VehicleImportStore.h"

#include <QDialog>
#include <QString>

class CSortableList;
class QLabel;
class QRadioButton;

// The preview of a vehicle import: every line of the file with what the
// import would do to it (新增, 修改 and which fields, 未变, 拒绝 and why) and the
// counts. "导入" writes the accepted lines in one transaction, only the new
// vehicles or also the changed ones as the operator chooses; "取消" writes
// nothing. Ends accepted when the import was written; changed vehicles that
// another operator changed or deleted after the preview are then listed as
// conflicts in the result box, unwritten.
class CVehicleImportDialog : public QDialog
{
    Q_OBJECT

public:
    CVehicleImportDialog(const QString& path, const VehicleImport::Preview& preview, QWidget* parent = nullptr);

    // Reads and checks the file with a progress window (cancel stops it).
    // The preview is !ok with the cause, or cancelled.
    static VehicleImport::Preview LoadPreview(QWidget* parent, const QString& path);

    // The file chooser of "导入车辆" (run through ModalDialogs); empty when
    // cancelled.
    static QString ChooseImportFile(QWidget* parent);

    const VehicleImport::ImportResult& Result() const { return m_result; }

private slots:
    void OnImport();

private:
    VehicleImport::Preview m_preview;
    VehicleImport::ImportResult m_result;
    CSortableList* m_lines;
    QRadioButton* m_addOnly;
    QRadioButton* m_alsoUpdate;
};
