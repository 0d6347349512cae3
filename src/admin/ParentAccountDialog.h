#pragma once

#include <QDialog>
#include <QString>

class CSortableList;

// Picks the parent of an account among the network administration accounts.
class CParentAccountDialog : public QDialog
{
    Q_OBJECT

public:
    enum { IDD = 136 };

    explicit CParentAccountDialog(QWidget* parent = nullptr);

    QString ChosenUserId() const { return m_chosenUserId; }

private slots:
    void OnOK();

private:
    CSortableList* m_list;
    QString m_chosenUserId;
};
