#include "MainView.h"

#include "Commands.h"
#include "MainFrame.h"
#include "MainViewLoads.h"
#include "admin/AccountListDialog.h"
#include "admin/ManufacturerDialog.h"
#include "admin/VehicleAssignDialog.h"
#include "admin/VehicleDialog.h"
#include "admin/VehicleListDialog.h"
#include "db/DbConnection.h"
#include "Login.h"
#include "devices/EquipmentInitDialog.h"
#include "journal/JournalWindow.h"
#include "routes/LineStationListDialog.h"
#include "routes/VehicleLineListDialog.h"
#include "ui/ListFilterBox.h"
#include "ui/ModalDialogs.h"
#include "ui/SortableList.h"

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>

namespace {
CSortableList* makeList(QWidget* parent, const QString& name)
{
    auto* list = new CSortableList(parent);
    list->setAccessibleName(name);
    list->setObjectName(name);
    return list;
}

// Each maintenance dialog lives for its command only.
template <typename Dialog>
int runModal(QWidget* parent)
{
    Dialog dialog(parent);
    return ModalDialogs::Run(dialog);
}

QLabel* arrow(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral(">>"), parent);
    label->setAccessibleName(QStringLiteral(">>"));
    return label;
}
} // namespace

CMainView::CMainView(const QString& settingsFile, QWidget* parent)
    : QWidget(parent)
    , m_accounts(makeList(this, QStringLiteral("帐号列表")))
    , m_vehicles(makeList(this, QStringLiteral("车辆列表")))
    , m_owners(makeList(this, QStringLiteral("所属账号列表")))
    , m_login(new LoginController(settingsFile, this))
{
    setAccessibleName(QStringLiteral("Tolvane"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(ListFilterBox::Wrap(m_accounts), 222);
    layout->addWidget(arrow(this));
    layout->addWidget(ListFilterBox::Wrap(m_vehicles), 263);
    layout->addWidget(arrow(this));
    layout->addWidget(ListFilterBox::Wrap(m_owners), 60);

    connect(m_accounts, &CSortableList::clicked, this, &CMainView::LoadVehiclesOfAccount);
    connect(m_vehicles, &CSortableList::clicked, this, &CMainView::LoadOwnersOfVehicle);
    connect(m_vehicles, &CSortableList::doubleClicked, this, &CMainView::OnEditVehicle);

    connect(m_login, &LoginController::autoConnected, this, &CMainView::LoadAllAccounts);
    connect(m_login, &LoginController::reloadAccountsRequested, this, &CMainFrame::PostReloadAccounts);
    connect(m_login, &LoginController::loggedOut, this, &CMainView::emptyAfterLogout);
}

CMainView::~CMainView() = default;

void CMainView::OnInitialUpdate()
{
    m_accounts->ApplyListStyle();
    m_accounts->InsertColumn(0, QStringLiteral("用户帐号"), 100);
    m_accounts->InsertColumn(1, QStringLiteral("公司名称"), 115);
    m_accounts->InsertColumn(2, QStringLiteral("母公司帐号"), 90);
    m_accounts->InsertColumn(3, QStringLiteral("用户级别"), 80);

    m_vehicles->ApplyListStyle();
    m_vehicles->InsertColumn(0, QStringLiteral("SIM卡号"), 100);
    m_vehicles->InsertColumn(1, QStringLiteral("车辆编号"), 80);
    m_vehicles->InsertColumn(2, QStringLiteral("车牌号码"), 100);
    m_vehicles->InsertColumn(3, QStringLiteral("通讯模式"), 90);
    m_vehicles->InsertColumn(4, QStringLiteral("厂家"), 86);

    m_owners->ApplyListStyle();
    m_owners->InsertColumn(0, QStringLiteral("所属账号"), 82);
}

void CMainView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Posted, so the login runs once the main window is up and the event
    // loop turns.
    if (!m_loginPosted) {
        m_loginPosted = true;
        QMetaObject::invokeMethod(this, [this] { OnCommand(ID_LOGIN); }, Qt::QueuedConnection);
    }
}

void CMainView::LoadAllAccounts()
{
    // A load cut short by a lost server has told the user (the recordset does).
    (void)m_accounts->ReplaceRows(LoadAccountRows);
}

void CMainView::LoadVehiclesOfAccount()
{
    followClick(m_accounts, m_shownAccount, m_vehicles, &LoadVehicleRowsOfAccount);
}

void CMainView::LoadOwnersOfVehicle()
{
    followClick(m_vehicles, m_shownVehicle, m_owners, &LoadOwnerRowsOfVehicle);
}

void CMainView::followClick(CSortableList* from, QString& shown, CSortableList* to,
                            bool (*load)(const QString&, const RowSink&))
{
    const int row = from->FirstSelectedRow();
    if (row < 0)
        return;
    const QString key = from->ItemText(row, 0);
    // The list already shows what belongs to this row.
    if (key == shown)
        return;
    shown = key;
    if (!to->ReplaceRows([&](const RowSink& addRow) { return load(key, addRow); }))
        shown.clear(); // not read: a click on the same row tries again
}

void CMainView::OnEditVehicle()
{
    const int row = m_vehicles->FirstSelectedRow();
    if (row < 0)
        return;
    CVehicleDialog editor(m_vehicles->ItemText(row, 0), window());
    ModalDialogs::Run(editor);
    // The editor may have changed the SIM number, plate or maker: show the
    // account's vehicles, and the owners of the edited one, as they are now.
    // A load cut short by a lost server has told the user (the recordset does).
    (void)m_vehicles->ReplaceRows([this](const RowSink& addRow) { return LoadVehicleRowsOfAccount(m_shownAccount, addRow); });
    m_shownVehicle = editor.EditedSimId();
    (void)m_owners->ReplaceRows([this](const RowSink& addRow) { return LoadOwnerRowsOfVehicle(m_shownVehicle, addRow); });
}

void CMainView::OnLogin()
{
    m_login->OnLogin(window());
}

void CMainView::OnLogout()
{
    m_login->OnLogout();
}

void CMainView::emptyAfterLogout()
{
    m_vehicles->DeleteAllRows();
    m_accounts->DeleteAllRows();
    m_owners->DeleteAllRows();
    m_shownAccount.clear();
    m_shownVehicle.clear();
}

void CMainView::OnCommand(int command)
{
    if (NeedsConnection(command) && !g_bConnected)
        return;
    if (command == ID_LOGIN) {
        OnLogin();
    } else if (command == ID_LOGOUT) {
        OnLogout();
    } else {
        const int result = runDialogFor(command);
        // Only the account dialog changes what the main window shows.
        if (command == ID_ACCOUNTS && result == QDialog::Rejected)
            LoadAllAccounts();
    }
    emit commandsChanged();
}

void CMainView::UpdateCommandUI(QAction* action) const
{
    const int command = action->data().toInt();
    if (NeedsConnection(command))
        action->setEnabled(g_bConnected);
}

int CMainView::runDialogFor(int command)
{
    switch (command) {
    case ID_ACCOUNTS:
        return runModal<CAccountListDialog>(window());
    case ID_ASSIGNMENT:
        return runModal<CVehicleAssignDialog>(window());
    case ID_MANUFACTURERS:
        return runModal<CManufacturerDialog>(window());
    case ID_EQUIPMENT_INIT:
        return runModal<CEquipmentInitDialog>(window());
    case ID_VEHICLES:
        return runModal<CVehicleListDialog>(window());
    case ID_VEHICLE_LINES:
        return runModal<CVehicleLineListDialog>(window());
    case ID_LINE_STATIONS:
        return runModal<CLineStationListDialog>(window());
    case ID_JOURNAL:
        return runModal<CJournalWindow>(window());
    default:
        return -1;
    }
}
