#pragma once

#include <QEvent>
#include <QHash>
#include <QMainWindow>

class CMainView;
class QAction;

// The main window: menu, caption, skin, splash at creation, exit, and the
// posted request to reload the account list.
class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    // Posted (never sent) to the main window once a login from the
    // connection dialog has succeeded.
    static constexpr QEvent::Type WM_RELOAD_ACCOUNTS = QEvent::Type(QEvent::User + 100);

    explicit CMainFrame(const QString& settingsFile, QWidget* parent = nullptr);

    // Shows the splash, pauses (unless told not to), then makes the view.
    void Create(bool pause);

    CMainView* View() const { return m_view; }
    QAction* Action(int command) const { return m_actions.value(command); }

    static QString Caption();
    static void PostReloadAccounts();

protected:
    bool event(QEvent* event) override;

private:
    void buildMenu();
    QAction* addCommand(class QMenu* menu, const QString& text, int command);
    void updateCommands();

    QString m_settingsFile;
    CMainView* m_view = nullptr;
    QHash<int, QAction*> m_actions;
};
