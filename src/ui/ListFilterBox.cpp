/*
 * Puts a filter line edit and a shown-of-total count label above a sortable list and wires them to
 * it. Wrap builds a frame that holds the box and the list, then splices the edit into the Tab
 * chain just before the list. The constructor sends each text change to the list's SetFilterText
 * and listens to the filter model's countsChanged, folding a burst of changes into one queued
 * label update through m_countQueued. Ctrl+F from any box picks the box whose list or edit holds
 * the focus, else the first visible box, and an event filter on the edit handles Escape, Enter and
 * Down.
 */
#include "ListFilterBox.h"

#include "FormParts.h"
#include "ListFilterModel.h"
#include "SortableList.h"
#include "SortableListModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

// Call this while the list is still in its first parent, since the frame takes that parent; the
// list then moves into the frame's layout with stretch 1, so it takes all the spare height.
QWidget* ListFilterBox::Wrap(CSortableList* list)
{
    auto* frame = new QWidget(list->parentWidget());
    frame->setObjectName(list->objectName() + QStringLiteral("Frame"));
    auto* box = new ListFilterBox(list, frame);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(box);
    layout->addWidget(list, 1);

    // In Tab order the box comes just before its list, as on screen.
    QWidget* before = list->previousInFocusChain();
    // Walks back past widgets that take no Tab focus; reaching the list itself or the window means
    // a full circle found no focusable widget before it.
    while (before != list && before != list->window() && !(before->focusPolicy() & Qt::TabFocus))
        before = before->previousInFocusChain();
    if (before != list && before != list->window()) {
        QWidget::setTabOrder(before, box->Edit());
    } else {
        // The list led the chain: it keeps the first focus.
        QWidget::setTabOrder(box->Edit(), list);
        list->setFocus(Qt::OtherFocusReason);
    }
    return frame;
}

ListFilterBox::ListFilterBox(CSortableList* list, QWidget* parent)
    : QWidget(parent)
    , m_list(list)
{
    const QString name = list->objectName();
    setObjectName(name + QStringLiteral("FilterBox"));
    const QString what = list->accessibleName().isEmpty() ? QString() : list->accessibleName();
    m_edit = FormParts::FormLineEdit(this, QStringLiteral("筛选") + what, name + QStringLiteral("Filter"));
    m_edit->setPlaceholderText(QStringLiteral("输入文字筛选 (Ctrl+F)"));
    // However narrow its list, the box shows its whole hint (and the clear button).
    const QFontMetrics metrics = m_edit->fontMetrics();
    // The hint's own width plus three line heights of room; for example, a 120-pixel hint with
    // 16-pixel lines gives a minimum of 168 pixels.
    m_edit->setMinimumWidth(metrics.horizontalAdvance(m_edit->placeholderText()) + 3 * metrics.height());
    m_edit->setClearButtonEnabled(true);
    // The box filters its own edit's key presses; see eventFilter.
    m_edit->installEventFilter(this);
    m_count = new QLabel(this);
    m_count->setObjectName(name + QStringLiteral("FilterCount"));
    m_count->setAccessibleName(QStringLiteral("显示行数"));
    m_count->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* label = new QLabel(QStringLiteral("筛选"), this);
    label->setBuddy(m_edit);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(m_edit, 1);
    layout->addWidget(m_count);

    // Each keystroke filters the list at once, with no delay between typing and filtering.
    connect(m_edit, &QLineEdit::textChanged, m_list, &CSortableList::SetFilterText);
    connect(m_list->FilterModel(), &ListFilterModel::countsChanged, this, &ListFilterBox::queueCountUpdate);

    // Every box of a window answers Ctrl+F the same way, so it does not matter
    // which of several boxes Qt hands an ambiguous shortcut to.
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this, nullptr, nullptr, Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, &ListFilterBox::focusFromShortcut);
    connect(find, &QShortcut::activatedAmbiguously, this, &ListFilterBox::focusFromShortcut);

    updateCount();
}

QString ListFilterBox::CountText(int shown, int total)
{
    return QStringLiteral("显示 %1 / %2").arg(shown).arg(total);
}

void ListFilterBox::queueCountUpdate()
{
    // A load adds rows one at a time: the label changes once it is done.
    if (m_countQueued)
        return;
    m_countQueued = true;
    QMetaObject::invokeMethod(this, &ListFilterBox::updateCount, Qt::QueuedConnection);
}

void ListFilterBox::updateCount()
{
    // Cleared first, so a countsChanged raised after this point queues a fresh update.
    m_countQueued = false;
    // The total is the list model's unfiltered row count; for example, 3 matching rows out of 40
    // give "显示 3 / 40".
    m_count->setText(CountText(m_list->ShownRowCount(), m_list->ListModel()->rowCount()));
}

void ListFilterBox::focusFromShortcut()
{
    // Searches the whole window, so the result is the same whichever box received the shortcut.
    const QList<ListFilterBox*> boxes = window()->findChildren<ListFilterBox*>();
    ListFilterBox* target = nullptr;
    QWidget* focus = window()->focusWidget();
    for (ListFilterBox* box : boxes) {
        // First choice: the box whose list has the focus, or which contains the focus (its own
        // edit).
        if (focus && (focus == box->m_list || box->isAncestorOf(focus))) {
            target = box;
            break;
        }
    }
    // Fallback: the first visible box in findChildren order; if no box is visible, nothing
    // happens.
    if (!target) {
        for (ListFilterBox* box : boxes) {
            if (box->isVisible()) {
                target = box;
                break;
            }
        }
    }
    if (target) {
        target->m_edit->setFocus(Qt::ShortcutFocusReason);
        // Selecting all lets the next typed text replace the old filter.
        target->m_edit->selectAll();
    }
}

bool ListFilterBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Escape on an empty edit is not consumed, so it passes on to the widgets and window
        // above.
        if (key == Qt::Key_Escape && !m_edit->text().isEmpty()) {
            m_edit->clear();
            return true;
        }
        // Enter goes on into the list, never to the dialog's default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            m_list->setFocus(Qt::TabFocusReason);
            // If nothing is selected and some row is shown, SelectRow gets the list-model row
            // behind shown row 0, the first visible row.
            if (!m_list->selectionModel()->hasSelection() && m_list->ShownRowCount() > 0)
                m_list->SelectRow(m_list->FilterModel()->SourceRow(0));
            // Consumed, so the key neither reaches a default button nor moves the edit's cursor.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
