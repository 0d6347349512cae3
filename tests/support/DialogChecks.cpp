/*
 * Walks a dialog's child widgets to find focusable controls that have no accessible name and
 * visible buttons too narrow for their text. Each offender comes back as a string, which the
 * verify macros join into a failure message.
 */
#include "DialogChecks.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QWidget>

namespace DialogChecks {

QStringList UnnamedControls(QWidget* root)
{
    QStringList unnamed;
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // Popups (a choice box's drop-down list) are windows of their own.
        if (w->focusPolicy() == Qt::NoFocus || w->window() != root->window())
            continue;
        // The editor inside a choice box or a spin box is read through its owner.
        QWidget* owner = w->parentWidget();
        if (qobject_cast<QComboBox*>(owner) || qobject_cast<QAbstractSpinBox*>(owner))
            continue;
        QString name = w->accessibleName();
        // An explicit accessible name wins; only without one is the accessibility interface asked
        // for the name a screen reader would read, such as a button's text.
        if (name.isEmpty()) {
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w))
                name = iface->text(QAccessible::Name);
        }
        // Trimmed, so a name of blanks only counts as none.
        if (name.trimmed().isEmpty())
            unnamed << QStringLiteral("%1(%2)").arg(QString::fromLatin1(w->metaObject()->className()),
                                                    w->objectName());
    }
    return unnamed;
}

QStringList CutButtons(QWidget* root)
{
    QStringList cut;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        // Mnemonic ampersands are not drawn, so "&Save" is measured as "Save".
        const QString text = QString(b->text()).remove(QLatin1Char('&'));
        // A button counts as too narrow on either test: narrower than the drawn text, or narrower
        // than its size hint, which adds margins; a 60-pixel button whose text needs 56 but whose
        // hint is 80 is still reported.
        if (b->width() < b->fontMetrics().horizontalAdvance(text) || b->width() < b->sizeHint().width())
            cut << b->text();
    }
    return cut;
}

} // namespace DialogChecks
