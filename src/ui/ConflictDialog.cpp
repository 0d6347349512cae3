#include "ConflictDialog.h"

#include "FormParts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

CConflictDialog::CConflictDialog(const QString& what, const QList<FieldClash>& clashes,
                                 const std::function<QString(int, const QString&)>& display, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("修改冲突"));
    setAccessibleName(windowTitle());
    auto shown = [&](int field, const QString& value) { return display ? display(field, value) : value; };

    auto* intro = new QLabel(
        QStringLiteral("%1 在您编辑期间已被他人修改，以下字段双方都改了。尚未保存任何内容。").arg(what), this);
    intro->setWordWrap(true);

    auto* table = new QTableWidget(int(clashes.size()), 4, this);
    table->setObjectName(QStringLiteral("clashes"));
    table->setAccessibleName(QStringLiteral("冲突的字段"));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("字段"), QStringLiteral("原来"), QStringLiteral("他人修改为"), QStringLiteral("我修改为")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the table for the buttons, as it leaves every list.
    table->setTabKeyNavigation(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    // The three values side by side, equally wide; the label as wide as it needs.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    QStringList notes;
    for (int row = 0; row < clashes.size(); ++row) {
        const FieldClash& c = clashes[row];
        const QStringList cells = {c.label, shown(c.field, c.original), shown(c.field, c.theirs),
                                   shown(c.field, c.mine)};
        for (int col = 0; col < cells.size(); ++col)
            table->setItem(row, col, new QTableWidgetItem(cells[col]));
        if (!c.note.isEmpty())
            notes << c.label + QStringLiteral("：") + c.note;
    }

    auto* keepMine = FormParts::FormButton(this, QStringLiteral("用我的值覆盖"), QStringLiteral("keepMine"));
    auto* takeTheirs = FormParts::FormButton(this, QStringLiteral("采用他人的值"), QStringLiteral("takeTheirs"));
    auto* back = FormParts::FormButton(this, QStringLiteral("返回编辑"), QStringLiteral("back"));
    connect(keepMine, &QPushButton::clicked, this, [this] {
        m_choice = KeepMine;
        accept();
    });
    connect(takeTheirs, &QPushButton::clicked, this, [this] {
        m_choice = TakeTheirs;
        accept();
    });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // Escape and the close box come here too.
    connect(this, &QDialog::rejected, this, [this] { m_choice = BackToEditing; });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(keepMine);
    buttons->addWidget(takeTheirs);
    buttons->addStretch(1);
    buttons->addWidget(back);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(table);
    if (!notes.isEmpty()) {
        auto* note = new QLabel(notes.join(QLatin1Char('\n')), this);
        note->setObjectName(QStringLiteral("note"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    layout->addLayout(buttons);
    // Tall enough for a few clashes without a scroll bar, no taller.
    const int rows = int(std::min<qsizetype>(clashes.size(), 8));
    table->setFixedHeight(table->horizontalHeader()->sizeHint().height()
                            + rows * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth());
    resize(560, sizeHint().height());
    back->setFocus();
}
