#pragma once

#include "JournalEntry.h"

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

class CSortableList;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "操作记录": the journal's entries, newest first, narrowed by a time range,
// the operator, the table and the key as they are typed; the selected
// entry's rows before and after side by side; and the button that takes the
// entry back (恢复 / 撤销 / 撤销导入). Escape and "关闭" end it.
class CJournalWindow : public QDialog
{
    Q_OBJECT

public:
    explicit CJournalWindow(QWidget* parent = nullptr);

    // Reads the entries from the "from" date on again (on the database
    // thread) and shows those the filters let through. A read that fails is
    // told and leaves the list as it was.
    void LoadJournal();

    // The entry of the selected row; false when none is selected.
    bool SelectedEntry(Journal::Entry& entry) const;

    // The detail's text for a secret value.
    static QString SecretText();

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void OnFilter();
    void OnFromChanged();
    void OnSelect();
    void OnRestore();
    void OnShowDetail();

private:
    void fillList();
    void showEntry(const Journal::Entry* entry);
    void scrollToNewest();
    // Runs the restore to its end: the conflict window on a clash, again
    // with the operator's choice. True when something was written.
    bool runRestore(const Journal::Entry& entry);

    QDateTimeEdit* m_from;
    QDateTimeEdit* m_to;
    QLineEdit* m_who;
    QLineEdit* m_table;
    QLineEdit* m_key;
    CSortableList* m_list;
    QTableWidget* m_detail;
    QLabel* m_count;
    QPushButton* m_restore;

    QList<Journal::Entry> m_entries; // as loaded, newest first
    QDateTime m_loadedSince;         // UTC; what m_entries start from
    bool m_loaded = false;
};
