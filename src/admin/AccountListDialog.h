#pragma once

#include <QDialog>
#include <QString>

class CSortableList;
class QLineEdit;
class QPushButton;

// Every account of the service: add, change, delete, find, export.
// Ends with "关闭" or Escape (rejected); Enter never closes it.
class CAccountListDialog : public QDialog
{
    Q_OBJECT

public:
    enum { IDD = 135 };

    explicit CAccountListDialog(QWidget* parent = nullptr);

    void FillAccountList();
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnSearch(const QString& keyword);
    void OnExport();

    CSortableList* List() const { return m_list; }
    QLineEdit* SearchEdit() const { return m_search; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* ModifyButton() const { return m_modify; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* ExportButton() const { return m_export; }
    QString StoredExportPath() const { return m_exportPath; }

private:
    void reloadAfter(int editorResult);

    CSortableList* m_list;
    QLineEdit* m_search;
    QPushButton* m_add;
    QPushButton* m_modify;
    QPushButton* m_delete;
    QPushButton* m_export;
    QString m_exportPath;
};
