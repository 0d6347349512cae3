#pragma once

#include <QStringList>

class QWidget;

// Checks every dialog suite makes on the dialogs it opens.
namespace DialogChecks {

// The focusable controls inside `root` that a screen reader could not name
// (no accessible name, no text, no label naming them), each as
// "ClassName(objectName)". Empty when every control can be found and read.
QStringList UnnamedControls(QWidget* root);

// The buttons of the shown window `root` whose text does not fit them, each
// as its text. Empty when the window opened large enough for every button.
QStringList CutButtons(QWidget* root);

} // namespace DialogChecks

// Fails the current test naming each control of `root` without a name.
#define TOLVANE_VERIFY_ACCESSIBLE(root) \
    do { \
        const QStringList unnamed_ = DialogChecks::UnnamedControls(root); \
        if (!unnamed_.isEmpty()) \
            QFAIL(qPrintable(QStringLiteral("controls without an accessible name: ") \
                             + unnamed_.join(QStringLiteral(", ")))); \
    } while (false)

// Fails the current test naming each button of `root` whose text is cut.
#define TOLVANE_VERIFY_BUTTONS_FIT(root) \
    do { \
        const QStringList cut_ = DialogChecks::CutButtons(root); \
        if (!cut_.isEmpty()) \
            QFAIL(qPrintable(QStringLiteral("buttons too narrow for their text: ") + cut_.join(QStringLiteral(", ")))); \
    } while (false)
