#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class CSortableList;
class QDialog;
class QLineEdit;
class QPlainTextEdit;

// Playing the user on a dialog: controls found by object name, clicks, typing
// as a keyboard or an input method delivers it, and the rows of a list.
namespace DialogDriving {

// The child of `parent` named `name`; stops the whole run when it is missing,
// since every later step would only fail less clearly.
template <typename T>
T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control named %s", name);
    return found;
}

// Clicks the push button of `parent` named `button`.
void click(QWidget& parent, const char* button);

// Types `text` one character at a time as key events, as a keyboard or an
// input method delivers it (QTest::keyClicks knows ASCII only).
void typeKeys(QWidget* field, const QString& text);

// Types `text` as a user would: ASCII key by key, anything else as one
// commit of the input method, as an IME delivers it.
void typeText(QWidget* field, const QString& text);

// Types `text` over what `field` holds, as a user selecting it all, deleting
// it and typing (typeText).
void typeOver(QLineEdit* field, const QString& text);
void typeOver(QPlainTextEdit* field, const QString& text);

// Answers a window that ModalDialogs::Run hands to a test as a user would:
// shows it, then presses its push button named `answer`, or Escape when
// `answer` is "escape". The window's result; -1 when it could not be shown.
int answerWindow(QDialog& window, const QString& answer);

// The texts of the message boxes shown since the last take, taking them.
QStringList shownTexts();

// Makes `row` the only selected row.
void selectRow(CSortableList* list, int row);

// A double-click on the first cell of `row`: press and release, then the
// second press that the system reports as a double-click.
void doubleClickRow(CSortableList* list, int row);

// The texts of one column, row by row.
QStringList listColumn(const CSortableList* list, int column);

// The texts of one row, column by column.
QStringList listRow(const CSortableList* list, int row);

// Every row, its cells joined by `separator`, in the list's order.
QStringList listRows(const CSortableList* list, QChar separator);

} // namespace DialogDriving
