#pragma once

#include <QDialog>
#include <QString>

class CSortableList;
class QLineEdit;

// Every vehicle of the service with a total row below them: add, change,
// delete, find, export, import from a file. Only "关闭" ends it (accepted): Enter, Escape and the
// close box leave it open.
class CVehicleListDialog : public QDialog
{
    Q_OBJECT

public:
    enum { IDD = 137 };

    explicit CVehicleListDialog(QWidget* parent = nullptr);

    // Appends one row per vehicle, then the total row "车辆总数N".
    void FillVehicleList();

    QString StoredExportPath() const { return m_exportPath; }

public slots:
    // Escape and the close box end nothing here.
    void reject() override;

private slots:
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnSearch(const QString& keyword);
    void OnExport();
    void OnImport();

private:
    void runEditor(const QString& simId);

    CSortableList* m_list;
    QLineEdit* m_search;
    QString m_exportPath;
};
