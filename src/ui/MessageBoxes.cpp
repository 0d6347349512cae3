/*
 * Every user message goes through one function, show, which takes the first route that applies. In
 * test mode it records the message and returns a queued or default answer; otherwise a sink, if
 * set, receives it. Failing that, it prints one line to standard error when the environment asks
 * for it or there is no QApplication, and in all other cases it runs a modal QMessageBox. All this
 * state lives in one function-local Hook shared by the test and sink setters. A static initializer
 * also routes the database layer's notices to showNotice.
 */
#include "MessageBoxes.h"

#include "db/UserNotice.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <cstdio>

namespace {
struct Hook
{
    // While on, show records messages instead of displaying them and answers from `answers`, then
    // with Ok.
    bool on = false;
    QList<MessageBoxes::Answer> answers;
    QList<MessageBoxes::Shown> shown;
    MessageBoxes::Sink sink;
};

Hook& hook()
{
    // A function-local static is created on first use, so it exists even when a message is shown
    // from another static's initializer.
    static Hook h;
    return h;
}

QString captionOf(MessageBoxes::Kind kind)
{
    switch (kind) {
    case MessageBoxes::Confirm:
        return QStringLiteral("警告");
    case MessageBoxes::Notice:
        return QStringLiteral("提示");
    case MessageBoxes::Result:
    // Result and Question both fall through to the application caption.
    case MessageBoxes::Question:
        break;
    }
    return MessageBoxes::applicationCaption();
}
} // namespace

QString MessageBoxes::applicationCaption()
{
    return QStringLiteral("Tolvane");
}

void MessageBoxes::showResult(QWidget* parent, const QString& text)
{
    show(Result, Exclamation, parent, text);
}

void MessageBoxes::showResult(QWidget* parent, const QString& text, const QString& details)
{
    show(Result, Exclamation, parent, text, details);
}

void MessageBoxes::showDone(QWidget* parent, const QString& text)
{
    show(Result, Information, parent, text);
}

MessageBoxes::Answer MessageBoxes::confirm(QWidget* parent, const QString& text, Icon icon)
{
    return show(Confirm, icon, parent, text);
}

void MessageBoxes::showNotice(QWidget* parent, const QString& text)
{
    show(Notice, Information, parent, text);
}

MessageBoxes::Answer MessageBoxes::ask(QWidget* parent, const QString& text, const QString& okText,
                                       const QString& cancelText)
{
    return show(Question, Exclamation, parent, text, QString(), {okText, cancelText});
}

MessageBoxes::Answer MessageBoxes::show(Kind kind, Icon icon, QWidget* parent, const QString& text,
                                        const QString& details, const QStringList& buttons)
{
    const QString caption = captionOf(kind);
    Hook& h = hook();
    if (h.on) {
        h.shown.append({kind, caption, text, icon, details});
        // Answers are used up in order; once the queue is empty, every message is answered Ok.
        return h.answers.isEmpty() ? Ok : h.answers.takeFirst();
    }
    if (h.sink) {
        // A sink has no say in the answer: confirm and ask return Ok.
        h.sink({kind, caption, text, icon, details});
        return Ok;
    }
    // Scripted runs of the whole program: the message goes to standard error
    // as one line and is answered with OK, so no box ever waits for a person.
    // Without a QApplication no box could be made at all.
    if (qEnvironmentVariableIsSet("TOLVANE_MESSAGES_TO_STDERR")
        || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QString line = caption + QStringLiteral(": ") + text;
        if (!details.isEmpty())
            line += QLatin1Char(' ') + details;
        // Details follow after a space. Only CR LF pairs become spaces, so a lone LF is kept.
        line.replace(QLatin1String("\r\n"), QLatin1String(" "));
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
        // Flushed at once, so the line appears even if the program ends right after.
        std::fflush(stderr);
        return Ok;
    }

    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setAccessibleName(caption);
    switch (icon) {
    case Exclamation:
        box.setIcon(QMessageBox::Warning);
        break;
    case Information:
        box.setIcon(QMessageBox::Information);
        break;
    case NoIcon:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    if (!details.isEmpty())
        box.setDetailedText(details);
    // The two-button path used by ask: custom buttons with accept and reject roles. Any outcome
    // but the first button, including Escape and closing the box, returns Cancel.
    if (buttons.size() == 2) {
        QPushButton* ok = box.addButton(buttons[0], QMessageBox::AcceptRole);
        QPushButton* cancel = box.addButton(buttons[1], QMessageBox::RejectRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(cancel);
        KeepCaptionWhole(box);
        box.exec();
        return box.clickedButton() == ok ? Ok : Cancel;
    }
    // Only Confirm offers Cancel.
    box.setStandardButtons(kind == Confirm ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    KeepCaptionWhole(box);
    return box.exec() == QMessageBox::Ok ? Ok : Cancel;
}

void MessageBoxes::KeepCaptionWhole(QMessageBox& box)
{
    // A short text makes a narrow box, and the title bar then squeezes the
    // caption to "T…e". A spacer as wide as the caption plus the frame's own
    // buttons keeps it whole; QMessageBox sizes itself from its layout.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    // Adds 160 pixels to the title's text width; for example, a 60-pixel caption gives a 220-pixel
    // spacer.
    const int width = title.horizontalAdvance(box.windowTitle()) + 160;
    // The spacer fills a new bottom row across all columns with no height, so it widens the box
    // without making it taller.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

void MessageBoxes::setSink(Sink sink)
{
    hook().sink = std::move(sink);
}

void MessageBoxes::setTestMode(bool on)
{
    Hook& h = hook();
    // Switching either way clears the queued answers and the records, so each test starts empty.
    h.on = on;
    h.answers.clear();
    h.shown.clear();
}

bool MessageBoxes::testMode()
{
    return hook().on;
}

void MessageBoxes::queueAnswer(Answer answer)
{
    hook().answers.append(answer);
}

QList<MessageBoxes::Shown> MessageBoxes::takeShown()
{
    QList<Shown> out;
    // The swap hands over the records and leaves the hook empty, so shownCount counts only what
    // arrived since.
    out.swap(hook().shown);
    return out;
}

int MessageBoxes::shownCount()
{
    return int(hook().shown.size());
}

namespace {
// The database layer knows no windows: its notices reach the user here, in
// every program that shows messages.
[[maybe_unused]] const bool g_userNoticeHook = [] {
    // Notices from the database layer have no parent window.
    UserNotice::SetHook([](const QString& text) { MessageBoxes::showNotice(nullptr, text); });
    return true;
}();
} // namespace
