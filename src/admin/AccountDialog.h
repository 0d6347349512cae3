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

    // Saves what the controls hold; true when it was written.
    bool OnSave();
    void OnChooseParent();

    QLineEdit* IdEdit() const { return m_id; }
    QLineEdit* PasswordEdit() const { return m_password; }
    QLineEdit* ParentEdit() const { return m_parent; }
    QComboBox* LevelBox() const { return m_level; }
    QLineEdit* StateEdit() const { return m_state; }
    QDateTimeEdit* BeginEdit() const { return m_begin; }
    QDateTimeEdit* EndEdit() const { return m_end; }
    QLineEdit* CompanyEdit() const { return m_company; }
    QLineEdit* AddressEdit() const { return m_address; }
    QLineEdit* ContactEdit() const { return m_contact; }
    QLineEdit* PhoneEdit() const { return m_phone; }
    QLineEdit* MobileEdit() const { return m_mobile; }
    QLineEdit* RemarkEdit() const { return m_remark; }
    QPushButton* SaveButton() const { return m_save; }
    QPushButton* ParentButton() const { return m_choose; }

private:
    void showAccount(const AccountRecord& account);
    // False, after telling the user and focusing the field, when a number
    // field holds no whole number.
    bool readControls(AccountRecord& account);

    QString m_editedUserId;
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
