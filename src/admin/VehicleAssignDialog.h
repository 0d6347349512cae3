#pragma once

#include <QDialog>
#include <QString>

class CSortableList;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// Which vehicles an account may see. The operator picks an account on the
// left, edits a working copy of its vehicles in the middle from the list of
// all vehicles on the right, and commits with "确定", which replaces all of
// that account's links. Also exports every link to a CSV file. Enter never
// closes it; "关闭" or Escape drops uncommitted edits without a question.
class CVehicleAssignDialog : public QDialog
{
    Q_OBJECT

public:
    enum { IDD = 138 };

    explicit CVehicleAssignDialog(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void OnAccountSelected();
    void OnPutChecked();
    void OnPutAll();
    void OnTakeOut();
    void OnTakeAll();
    void OnCommit();
    void OnSearchAccounts(const QString& keyword);
    void OnSearchAssigned(const QString& keyword);
    void OnSearchVehicles(const QString& keyword);
    void OnChooseExportFile();
    void OnExport();

private:
    void Initialise();
    void LoadAssignedVehicles();
    QString SelectedAccountId() const;
    // "将取消 N 辆车的分配，继续吗？" naming the first few by plate.
    QString removalQuestion(const QStringList& removedSims) const;

    QListWidget* m_accounts;
    QListWidget* m_assigned;
    CSortableList* m_vehicles;
    QLineEdit* m_accountSearch;
    QLineEdit* m_assignedSearch;
    QLineEdit* m_vehicleSearch;
    QLineEdit* m_exportPathEdit;
    QPushButton* m_takeOut;
    QPushButton* m_putChecked;
    QPushButton* m_takeAll;
    QPushButton* m_putAll;
    QPushButton* m_commit;
    QPushButton* m_close;
    QPushButton* m_chooseFile;
    QPushButton* m_export;
    QString m_exportPath;
    QString m_shownAccount; // whose vehicles the working copy was loaded for
};
