#pragma once

#include <QDialog>

class CSortableList;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QRadioButton;

// Queues one initialisation command for each checked vehicle. The list is
// loaded once and keeps its load order; Enter never closes the dialog, only
// "取消", Escape or the close box do, and closing saves nothing.
class CEquipmentInitDialog : public QDialog
{
    Q_OBJECT

public:
    enum { IDD = 141 };

    explicit CEquipmentInitDialog(QWidget* parent = nullptr);

private slots:
    void OnSend();
    void CheckAll();
    void CheckNone();
    void InvertChecks();
    void FindVehicle(const QString& keyword);

private:
    CSortableList* m_list;
    QRadioButton* m_system;
    QRadioButton* m_custom;
    QButtonGroup* m_type;
    QComboBox* m_systemCommand;
    QLineEdit* m_customCommand;
    QLineEdit* m_search;
};
