#pragma once

#include <QDialog>
#include <QStringList>

// "修改冲突" for a set of entries (an account's vehicles): what another
// operator added and removed while this one edited the same set, and the
// three ways on. Nothing has been written when it opens. Escape and the
// close box mean "返回".
class CChangedElsewhereDialog : public QDialog
{
    Q_OBJECT

public:
    enum Choice { Merge, Overwrite, Back };

    // `heading` says whose set changed ("在您编辑期间，他人修改了账号 a1 的车辆分配："),
    // `changes` one line each ("他人新增：沪A1、沪B2").
    CChangedElsewhereDialog(const QString& heading, const QStringList& changes, QWidget* parent = nullptr);

    Choice choice() const { return m_choice; }

private:
    Choice m_choice = Back;
};
