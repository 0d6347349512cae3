#pragma once

#include "model/RowSink.h"

#include <QString>
#include <QWidget>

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
    // A double-click in the vehicle list: that vehicle's editor.
    void OnEditVehicle();

    void OnCommand(int command);

    // Greys the commands that need a connection while there is none.
    void UpdateCommandUI(QAction* action) const;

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

private slots:
    void OnLogin();
    void OnLogout();

private:
    void emptyAfterLogout();
    // A click in `from` fills `to` with what belongs to its first selected
    // row, unless `shown` says it already does.
    void followClick(CSortableList* from, QString& shown, CSortableList* to,
                     bool (*load)(const QString&, const RowSink&));
    // Runs the maintenance dialog of a command; its result, or -1 when the
    // command has none.
    int runDialogFor(int command);

    CSortableList* m_accounts;
    CSortableList* m_vehicles;
    CSortableList* m_owners;
    LoginController* m_login;
    QString m_shownAccount;
    QString m_shownVehicle;
    bool m_loginPosted = false;
};
