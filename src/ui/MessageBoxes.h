#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QMessageBox;
class QWidget;

// The one place that shows a message to the user. Tests switch on the hook to
// record each message and answer it without a modal box ever appearing.
class MessageBoxes
{
public:
    enum Answer { Ok, Cancel };
    enum Kind {
        Result,  // results and refusals: caption "Tolvane", OK only, exclamation icon
                 // (information icon for a success)
        Confirm, // delete confirmations: caption "警告", OK and Cancel
        Notice,  // the disconnection notice: caption "提示", information icon, OK only
        Question // a choice between two named answers: caption "Tolvane", OK is the first
    };
    enum Icon { Exclamation, Information, NoIcon };

    struct Shown
    {
        Kind kind;
        QString caption;
        QString text;
        Icon icon = Exclamation;
        QString details; // behind the box's "显示详细信息…", empty when none
    };

    // A refusal or failure ("请选择账号！", "删除失败！").
    static void showResult(QWidget* parent, const QString& text);
    // The same with a long text (a whole list) kept behind the details button,
    // so the box itself stays on the screen however long the list.
    static void showResult(QWidget* parent, const QString& text, const QString& details);
    // A success ("增加成功！", "完成导出"): a result box with the information icon.
    static void showDone(QWidget* parent, const QString& text);
    static Answer confirm(QWidget* parent, const QString& text, Icon icon = Exclamation);
    static void showNotice(QWidget* parent, const QString& text);
    // Asks `text` with two buttons named `okText` and `cancelText` ("重新增加",
    // "放弃"); Ok for the first, Cancel for the second, Escape or the close box.
    static Answer ask(QWidget* parent, const QString& text, const QString& okText, const QString& cancelText);

    static QString applicationCaption();

    // Makes `box` at least wide enough for its whole window title.
    static void KeepCaptionWhole(QMessageBox& box);

    // A program without windows (the command-line export) shows no boxes: a
    // sink set here receives every message instead, answered with Ok. With
    // neither a sink nor a QApplication, a message is a line on standard error.
    using Sink = std::function<void(const Shown&)>;
    static void setSink(Sink sink);

    // Test hook: while on, nothing is shown; every message is recorded and
    // answered with the queued answers in order, then with Ok.
    static void setTestMode(bool on);
    static bool testMode();
    static void queueAnswer(Answer answer);
    static QList<Shown> takeShown();
    static int shownCount(); // recorded and not yet taken

private:
    static Answer show(Kind kind, Icon icon, QWidget* parent, const QString& text,
                       const QString& details = QString(), const QStringList& buttons = {});
};
