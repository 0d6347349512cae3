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

    // Where the last export went; the next one offers it again.
    QString StoredExportPath() const { return m_exportPath; }

private slots:
    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnSearch(const QString& keyword);
    void OnExport();

private:
    CSortableList* m_list;
    QLineEdit* m_search;
    QString m_exportPath;
};
