#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class CSortableList;
class LoginController;
class QAction;

// The main window's form: all accounts, the vehicles of the account clicked,
// the accounts holding the vehicle clicked. It handles every menu command but
// exit and About.
class CMainView : public QWidget
{
    Q_OBJECT

public:
    CMainView(const QString& settingsFile, QWidget* parent = nullptr);
    ~CMainView() override;

    // Columns of the three lists; once, when the view is first set up.
    void OnInitialUpdate();

    void LoadAllAccounts();
    void LoadVehiclesOfAccount(); // a click in the account list
    void LoadOwnersOfVehicle();   // a click in the vehicle list

    void OnCommand(int command);
    void OnLogin();
    void OnLogout();

    // Greys the commands that need a connection while there is none.
    void UpdateCommandUI(QAction* action) const;

    // How a maintenance dialog is run for a command: returns its result
    // (QDialog::Accepted or Rejected), or -1 when there is no dialog for it.
    // Tests put in a function that plays the user.
    using DialogRunner = std::function<int(int command, QWidget* parent)>;
    void SetDialogRunner(DialogRunner runner) { m_dialogRunner = std::move(runner); }

    LoginController& Login() const { return *m_login; }
    CSortableList* AccountList() const { return m_accounts; }
    CSortableList* VehicleList() const { return m_vehicles; }
    CSortableList* OwnerList() const { return m_owners; }
    QString ShownAccount() const { return m_shownAccount; }
    QString ShownVehicle() const { return m_shownVehicle; }

signals:
    // A command has run: what may be chosen may have changed.
    void commandsChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void emptyAfterLogout();
    static int RunDialogFor(int command, QWidget* parent);

    CSortableList* m_accounts;
    CSortableList* m_vehicles;
    CSortableList* m_owners;
    LoginController* m_login;
    DialogRunner m_dialogRunner;
    QString m_shownAccount;
    QString m_shownVehicle;
    bool m_loginPosted = false;
};
