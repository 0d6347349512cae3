/*
 * Plays a user on dialogs through QTest: clicks push buttons found by object name, delivers text
 * as key events or as one input-method commit, answers modal windows and reads a CSortableList's
 * cells through ItemText. typeOver empties the field first and then goes through typeText, which
 * picks key clicks when the text is all ASCII and a single commit otherwise.
 */
#include "DialogDriving.h"

#include "ui/MessageBoxes.h"
#include "ui/SortableList.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>

namespace DialogDriving {

void click(QWidget& parent, const char* button)
{
    QTest::mouseClick(child<QPushButton>(parent, button), Qt::LeftButton);
}

void typeKeys(QWidget* field, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character beyond the basic plane is a surrogate pair and goes as one event's text,
        // e.g. an emoji of two QChars in one key event; a high surrogate at the very end goes
        // alone.
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text.mid(i, len), Qt::NoModifier);
        // Steps over the low surrogate just sent; the loop's own increment adds the other one.
        i += len - 1;
    }
}

void typeOver(QLineEdit* field, const QString& text)
{
    // Selecting all and pressing Delete empties the field through the editor's own editing path
    // rather than a programmatic clear.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    typeText(field, text);
}

void typeOver(QPlainTextEdit* field, const QString& text)
{
    field->clear();
    field->setFocus();
    typeText(field, text);
}

int answerWindow(QDialog& window, const QString& answer)
{
    window.show();
    // When the window is never exposed no key or click is sent and -1 is returned.
    if (!QTest::qWaitForWindowExposed(&window))
        return -1;
    if (answer == QLatin1String("escape"))
        QTest::keyClick(&window, Qt::Key_Escape);
    else
        click(window, answer.toLatin1().constData());
    // Read after the answer; a button that accepts or rejects the dialog has set it by then.
    return window.result();
}

void typeText(QWidget* field, const QString& text)
{
    bool ascii = true;
    // One character at 0x80 or above sends the whole text as a commit, e.g. "ab中" arrives as a
    // single commit, not "ab" by keys.
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        QTest::keyClicks(field, text);
        return;
    }
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(field, &commit);
}

QStringList shownTexts()
{
    QStringList texts;
    for (const MessageBoxes::Shown& s : MessageBoxes::takeShown())
        texts << s.text;
    return texts;
}

void selectRow(CSortableList* list, int row)
{
    // Cleared first so that only `row` stays selected, even when the list allows several.
    list->clearSelection();
    list->selectRow(row);
}

void doubleClickRow(CSortableList* list, int row)
{
    const QPoint centre = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
}

QStringList listColumn(const CSortableList* list, int column)
{
    QStringList out;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        out << list->ItemText(r, column);
    return out;
}

QStringList listRow(const CSortableList* list, int row)
{
    QStringList out;
    for (int c = 0; c < list->model()->columnCount(); ++c)
        out << list->ItemText(row, c);
    return out;
}

QStringList listRows(const CSortableList* list, QChar separator)
{
    QStringList out;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        out << listRow(list, r).join(separator);
    return out;
}

} // namespace DialogDriving
