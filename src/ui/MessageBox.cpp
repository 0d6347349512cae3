#include "MessageBox.h"

#include "db/UserNotice.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include <cstdio>

namespace {
struct Hook
{
    bool on = false;
    QList<MessageBox::Answer> answers;
    QList<MessageBox::Shown> shown;
    MessageBox::Sink sink;
};

Hook& hook()
{
    static Hook h;
    return h;
}

QString captionOf(MessageBox::Kind kind)
{
    switch (kind) {
    case MessageBox::Confirm:
        return QStringLiteral("警告");
    case MessageBox::Notice:
        return QStringLiteral("提示");
    case MessageBox::Result:
        break;
    }
    return MessageBox::applicationCaption();
}
} // namespace

QString MessageBox::applicationCaption()
{
    return QStringLiteral("Tolvane");
}

void MessageBox::showResult(QWidget* parent, const QString& text)
{
    show(Result, Exclamation, parent, text);
}

void MessageBox::showDone(QWidget* parent, const QString& text)
{
    show(Result, Information, parent, text);
}

MessageBox::Answer MessageBox::confirm(QWidget* parent, const QString& text)
{
    return show(Confirm, Exclamation, parent, text);
}

void MessageBox::showNotice(QWidget* parent, const QString& text)
{
    show(Notice, Information, parent, text);
}

MessageBox::Answer MessageBox::show(Kind kind, Icon icon, QWidget* parent, const QString& text)
{
    const QString caption = captionOf(kind);
    Hook& h = hook();
    if (h.on) {
        h.shown.append({kind, caption, text, icon});
        return h.answers.isEmpty() ? Ok : h.answers.takeFirst();
    }
    if (h.sink) {
        h.sink({kind, caption, text, icon});
        return Ok;
    }
    // Scripted runs of the whole program: the message goes to standard error
    // as one line and is answered with OK, so no box ever waits for a person.
    // Without a QApplication no box could be made at all.
    if (qEnvironmentVariableIsSet("TOLVANE_MESSAGES_TO_STDERR")
        || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QString line = caption + QStringLiteral(": ") + text;
        line.replace(QLatin1String("\r\n"), QLatin1String(" "));
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
        std::fflush(stderr);
        return Ok;
    }

    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setAccessibleName(caption);
    box.setIcon(icon == Information ? QMessageBox::Information : QMessageBox::Warning);
    box.setStandardButtons(kind == Confirm ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    KeepCaptionWhole(box);
    return box.exec() == QMessageBox::Ok ? Ok : Cancel;
}

void MessageBox::KeepCaptionWhole(QMessageBox& box)
{
    // A short text makes a narrow box, and the title bar then squeezes the
    // caption to "T…e". A spacer as wide as the caption plus the frame's own
    // buttons keeps it whole; QMessageBox sizes itself from its layout.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const QFontMetrics title(QApplication::font("QMdiSubWindowTitleBar"));
    const int width = title.horizontalAdvance(box.windowTitle()) + 160;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

void MessageBox::setSink(Sink sink)
{
    hook().sink = std::move(sink);
}

void MessageBox::setTestMode(bool on)
{
    Hook& h = hook();
    h.on = on;
    h.answers.clear();
    h.shown.clear();
}

bool MessageBox::testMode()
{
    return hook().on;
}

void MessageBox::queueAnswer(Answer answer)
{
    hook().answers.append(answer);
}

QList<MessageBox::Shown> MessageBox::takeShown()
{
    QList<Shown> out;
    out.swap(hook().shown);
    return out;
}

int MessageBox::shownCount()
{
    return int(hook().shown.size());
}

namespace {
// The database layer knows no windows: its notices reach the user here, in
// every program that shows messages.
[[maybe_unused]] const bool g_userNoticeHook = [] {
    UserNotice::SetHook([](const QString& text) { MessageBox::showNotice(nullptr, text); });
    return true;
}();
} // namespace
