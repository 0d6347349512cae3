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
        return isEnter(event);
    case QEvent::KeyRelease:
        if (isEnter(event) && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            emit searchRequested(m_box->text());
        return false;
    default:
        return false;
    }
}
