#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

struct LinkMerge;

class CSortableList;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// Which vehicles an account may see. The operator picks an account on the
// left, edits a working copy of its vehicles in the middle from the list of
// all vehicles on the right, and commits with "确定", which replaces all of
// that account's links: links another operator changed meanwhile are shown
// first, to keep ("合并") or to overwrite. Also exports every link to a CSV
// file. Enter never closes it; "关闭" or Escape drops uncommitted edits without a question.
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
    // Shows the links `id` has stored, and remembers them as loaded.
    void showStored(const QString& id);
    QString SelectedAccountId() const;
    // The first `named` of `sims` by plate (a SIM number where none is known).
    QStringList namedByPlate(const QStringList& sims, int named) const;
    // "将取消 N 辆车的分配，继续吗？" naming the first few by plate.
    QString removalQuestion(const QStringList& removedSims) const;
    // "他人新增：沪A1、…" and "他人取消：…" for the window of changes made elsewhere.
    QStringList changeLines(const LinkMerge& merge) const;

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
    QStringList m_loadedLinks; // that account's links as loaded (also to vehicles not shown)
};
