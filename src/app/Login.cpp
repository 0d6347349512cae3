#include "Login.h"

#include "ConnectDlg.h"
#include "db/DbConnection.h"
#include "db/Settings.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialogs.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString connectFailedText()
{
    return QStringLiteral("连接数据库失败！");
}
} // namespace

LoginController::LoginController(const QString& settingsFile, QObject* parent)
    : QObject(parent)
    , m_settingsFile(settingsFile)
{
}

bool LoginController::connectWithFields()
{
    // A relative "sqlite:" path means the folder of the settings file.
    theConnection.SetBaseDirectory(QFileInfo(m_settingsFile).absolutePath());
    return theConnection.Connect(m_fields.server, m_fields.user, m_fields.password);
}

void LoginController::OnLogin(QWidget* parent)
{
    if (!m_fields.server.isEmpty()) {
        RunDialog(parent);
        return;
    }
    QString isConnect;
    ReadSettings(m_settingsFile, m_fields.server, m_fields.user, m_fields.password, isConnect);
    if (isConnect == QLatin1String("TRUE")) {
        if (connectWithFields()) {
            g_bConnected = true;
            emit autoConnected();
        } else {
            MessageBox::showResult(parent, connectFailedText());
        }
        return;
    }
    RunDialog(parent);
}

void LoginController::OnLogout()
{
    theConnection.Close();
    emit loggedOut();
    g_bConnected = false;
}

bool LoginController::OnConnect(QWidget* parent)
{
    theConnection.Close();
    if (!connectWithFields()) {
        MessageBox::showResult(parent, connectFailedText());
        return false;
    }
    g_bConnected = true;
    emit reloadAccountsRequested();
    return true;
}

void LoginController::OnAutoConnect(QWidget* parent)
{
    if (!m_fields.autoConnect) {
        ClearAutoConnect(m_settingsFile);
        return;
    }
    const PasswordPlace place =
        WriteAutoConnect(m_settingsFile, m_fields.server, m_fields.user, m_fields.password);
    if (place == PasswordPlace::SettingsFile && !m_toldPasswordInFile) {
        m_toldPasswordInFile = true;
        MessageBox::showResult(parent,
                               QStringLiteral("无法使用系统的密码存储，数据库密码已保存在设置文件中，"
                                              "该文件只有当前用户可以读写：\n%1")
                                   .arg(QDir::toNativeSeparators(m_settingsFile)));
    }
}

int LoginController::RunDialog(QWidget* parent)
{
    CConnectDlg dlg(*this, parent);
    return ModalDialogs::Run(dlg);
}
