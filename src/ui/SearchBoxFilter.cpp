#include "SearchBoxFilter.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {
bool isEnter(const QEvent* event)
{
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

SearchBoxFilter::SearchBoxFilter(QLineEdit* box)
    : QObject(box)
    , m_box(box)
{
    box->installEventFilter(this);
}

bool SearchBoxFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_box)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!isEnter(event))
            return false;
        m_enterPressed = true;
        return true;
    case QEvent::KeyRelease:
        // The Enter that closed a message box arrives here released only:
        // searching on it would bring the same message straight back.
        if (isEnter(event) && !static_cast<QKeyEvent*>(event)->isAutoRepeat() && m_enterPressed) {
            m_enterPressed = false;
            emit searchRequested(m_box->text());
        }
        return false;
    case QEvent::FocusOut:
        m_enterPressed = false;
        return false;
    default:
        return false;
    }
}
