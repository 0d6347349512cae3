#pragma once

#include <QWidget>

class CSortableList;
class QLabel;
class QLineEdit;

// The "筛选" box above a sortable list: as each character is typed the list
// shows only the rows containing the text in some cell (any letter case), and
// "显示 N / M" tells how many of all the rows are shown. Ctrl+F puts the
// cursor into the box (in a window with several lists, into the box of the
// list last used), Escape empties it, Enter moves on into the list.
class ListFilterBox : public QWidget
{
    Q_OBJECT

public:
    // The box and `list` in one widget, to be laid out where the list would
    // go: the one call that gives a list its filter. The edit is named
    // "<list's object name>Filter", the count "<list's object name>FilterCount".
    static QWidget* Wrap(CSortableList* list);

    ListFilterBox(CSortableList* list, QWidget* parent);

    QLineEdit* Edit() const { return m_edit; }
    QLabel* CountLabel() const { return m_count; }

    // "显示 N / M".
    static QString CountText(int shown, int total);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void queueCountUpdate();
    void updateCount();
    void focusFromShortcut();

    CSortableList* m_list;
    QLineEdit* m_edit;
    QLabel* m_count;
    bool m_countQueued = false;
};
