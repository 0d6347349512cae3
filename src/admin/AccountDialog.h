#pragma once

#include "AccountStore.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;

// Adds an account (no id given) or changes one. Stays open after a save;
// "关闭" or Escape ends it.
class CAccountDialog : public QDialog
{
    Q_OBJECT

public:
    enum { IDD = 133 };

    explicit CAccountDialog(const QString& editedUserId, QWidget* parent = nullptr);

    // The id of the account being changed; empty while adding.
    QString EditedUserId() const { return m_editedUserId; }

private slots:
    // Saves what the controls hold; true when it was written.
    bool OnSave();
    void OnChooseParent();

private:
    void showAccount(const AccountRecord& account);
    // Saves a change, merged with what other operators changed meanwhile;
    // true when it was written.
    bool saveChange(const AccountRecord& typed);
    // A field's stored text as the operator reads it (the level's entry).
    QString fieldDisplay(int field, const QString& value) const;
    // False, after telling the user and focusing the field, when a number
    // field holds no whole number.
    bool readControls(AccountRecord& account);

    QString m_editedUserId;
    // The account as this editor last read or wrote it: what a save compares
    // with the account as it is now.
    AccountRecord m_loaded;
    QLineEdit* m_id;
    QLineEdit* m_password;
    QLineEdit* m_parent;
    QPushButton* m_choose;
    QComboBox* m_level;
    QLineEdit* m_state;
    QDateTimeEdit* m_begin;
    QDateTimeEdit* m_end;
    QLineEdit* m_company;
    QLineEdit* m_address;
    QLineEdit* m_contact;
    QLineEdit* m_phone;
    QLineEdit* m_mobile;
    QLineEdit* m_remark;
    QPushButton* m_save;
};
