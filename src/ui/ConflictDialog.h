#pragma once

#include "model/RowMerge.h"

#include <QDialog>

#include <functional>

// "修改冲突": the fields another operator changed while this one edited them
// too, each with its three values (原来 / 他人修改为 / 我修改为), and the three
// ways on. Nothing has been written when it opens. Escape and the close box
// mean "返回编辑".
class CConflictDialog : public QDialog
{
    Q_OBJECT

public:
    enum Choice { KeepMine, TakeTheirs, BackToEditing };

    // `what` names the row ("车辆 13900000002"); `display` turns a field's
    // stored text into what the operator reads (a choice's entry, a maker's
    // name), the text itself when empty.
    CConflictDialog(const QString& what, const QList<FieldClash>& clashes,
                    const std::function<QString(int field, const QString& value)>& display = {},
                    QWidget* parent = nullptr);

    Choice choice() const { return m_choice; }

private:
    Choice m_choice = BackToEditing;
};
