// What holds for every dialog of the program: Enter on a focused button does
// exactly what clicking it does, and no button is ever too narrow for its text,
// with the program's own skin or without, in the default font and a larger one.
#include "SuiteSetup.h"
#include "DialogChecks.h"
#include "DialogDriving.h"
#include "TestDatabases.h"
#include "admin/AccountDialog.h"
#include "admin/AccountListDialog.h"
#include "admin/ManufacturerDialog.h"
#include "admin/ParentAccountDialog.h"
#include "admin/VehicleAssignDialog.h"
#include "admin/VehicleDialog.h"
#include "admin/VehicleImportDialog.h"
#include "admin/VehicleImportStore.h"
#include "admin/VehicleListDialog.h"
#include "app/AboutDialog.h"
#include "app/ConnectDlg.h"
#include "app/Login.h"
#include "app/MainFrame.h"
#include "app/Skin.h"
#include "app/SplashScreen.h"
#include "db/DbConnection.h"
#include "db/IniFile.h"
#include "devices/EquipmentInitDialog.h"
#include "journal/JournalWindow.h"
#include "routes/LineMapWindow.h"
#include "routes/LineStationAddDialog.h"
#include "routes/LineStationListDialog.h"
#include "routes/VehicleLineAddDialog.h"
#include "routes/VehicleLineListDialog.h"
#include "ui/ConflictDialog.h"
#include "ui/ChangedElsewhereDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using TestDb::Scratch;
using namespace DialogDriving;

namespace {

const QStringList kFixture = {
    QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (1, '华强')"),
    QStringLiteral("insert into UserInfo (UserId, CompanyName, ParentCompany, Userlevel) values ('admin', '澄岭', '', 0)"),
    QStringLiteral("insert into VehicleInfo (SimId, VehicleNuber, LicensePlate, Chauffeurname1, CommType, ManufacturerId) "
                   "values ('13900000001', 'V1', '沪A00001', '张三', 1, 1)"),
    QStringLiteral("insert into UserVehicle (UserId, SimId) values ('admin', '13900000001')"),
    QStringLiteral("insert into gjvehicleline (simid, linename) values ('13900000001', '71路')"),
    QStringLiteral("insert into gjstationline (stationname, simid, linename, shangxiaxing, latitude, longitude, "
                   "direction, stationnumber) values ('人民广场', '13900000001', '71路', '上行', '31.23', '121.47', "
                   "'东', '1')"),
};

struct DialogCase
{
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
};

// Every dialog the program has, each as it opens. `login` serves the
// connection dialog; `importFile` is a vehicle file for the import preview.
QList<DialogCase> everyDialog(LoginController& login, const QString& importFile)
{
    return {
        {"account list", [] { return std::make_unique<CAccountListDialog>(); }},
        {"new account", [] { return std::make_unique<CAccountDialog>(QString()); }},
        {"account admin", [] { return std::make_unique<CAccountDialog>(QStringLiteral("admin")); }},
        {"parent picker", [] { return std::make_unique<CParentAccountDialog>(); }},
        {"vehicle list", [] { return std::make_unique<CVehicleListDialog>(); }},
        {"new vehicle", [] { return std::make_unique<CVehicleDialog>(QString()); }},
        {"vehicle 13900000001", [] { return std::make_unique<CVehicleDialog>(QStringLiteral("13900000001")); }},
        {"vehicle import",
         [importFile] {
             return std::make_unique<CVehicleImportDialog>(importFile, VehicleImport::PreviewFile(importFile));
         }},
        {"assignment", [] { return std::make_unique<CVehicleAssignDialog>(); }},
        {"manufacturers", [] { return std::make_unique<CManufacturerDialog>(); }},
        {"equipment", [] { return std::make_unique<CEquipmentInitDialog>(); }},
        {"vehicle lines", [] { return std::make_unique<CVehicleLineListDialog>(); }},
        {"vehicle line add", [] { return std::make_unique<CVehicleLineAddDialog>(); }},
        {"stations", [] { return std::make_unique<CLineStationListDialog>(); }},
        {"station add", [] { return std::make_unique<CLineStationAddDialog>(); }},
        {"line map", [] { return std::make_unique<CLineMapWindow>(QStringLiteral("71路"), RouteStore::StationRecord{}); }},
        {"connect", [&login] { return std::make_unique<CConnectDlg>(login); }},
        {"about", [] { return std::make_unique<CAboutDialog>(); }},
        {"journal", [] { return std::make_unique<CJournalWindow>(); }},
        {"conflict",
         [] {
             return std::make_unique<CConflictDialog>(
                 QStringLiteral("车辆 13900000001"),
                 QList<FieldClash>{{6, QStringLiteral("车牌号码"), QStringLiteral("沪A00001"),
                                    QStringLiteral("沪C00001"), QStringLiteral("沪B00001"), QString()}});
         }},
        {"assignment changed elsewhere",
         [] {
             return std::make_unique<CChangedElsewhereDialog>(
                 QStringLiteral("在您编辑期间，他人修改了账号 admin 的车辆分配："),
                 QStringList{QStringLiteral("他人新增：沪A00001"), QStringLiteral("他人取消：沪A00002")});
         }},
    };
}

// The buttons a user can reach: shown, enabled, taking the focus.
QList<QPushButton*> reachableButtons(QWidget& dialog)
{
    QList<QPushButton*> out;
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->isVisible() && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus) && b->window() == &dialog)
            out << b;
    return out;
}

QString buttonKey(const QPushButton* b)
{
    return b->objectName().isEmpty() ? b->text() : b->objectName();
}

// What a press of one button came to, as far as the user can see it.
struct Outcome
{
    QStringList clicked;  // every button that reported a click
    QStringList messages; // every message box, caption and text
    QStringList opened;   // every dialog opened from this one
    bool visible = false;
    int result = -1;

    QString describe() const
    {
        return QStringLiteral("clicked [%1] messages [%2] opened [%3] visible %4 result %5")
            .arg(clicked.join(u','), messages.join(u'|'), opened.join(u','))
            .arg(visible)
            .arg(result);
    }
    bool operator==(const Outcome& o) const
    {
        return clicked == o.clicked && messages == o.messages && opened == o.opened && visible == o.visible
               && result == o.result;
    }
};

} // namespace

class TestEveryDialog : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SuiteSetup::leaveDatabaseThread(); }
    void initTestCase();
    void cleanup();

    void enterOnAFocusedButtonDoesWhatAClickDoes();
    void enterOnCloseInTheVehicleEditorSavesNothing();
    void tabReachesEveryButton();
    void buttonsStayWholeWhateverTheFont_data();
    void buttonsStayWholeWhateverTheFont();

private:
    // A fresh database with the fixture, the connection open on it.
    void freshDatabase();
    Outcome press(const DialogCase& dialog, const QString& button, int how);

    std::unique_ptr<Scratch> m_db;
    QTemporaryDir m_dir;
    std::unique_ptr<LoginController> m_login;
    QString m_importFile;
};

void TestEveryDialog::initTestCase()
{
    SuiteSetup::runOnDatabaseThread();
    MessageBoxes::setTestMode(true);
    CSplashScreen::SetEnabled(false);
    QVERIFY(m_dir.isValid());
    m_login = std::make_unique<LoginController>(m_dir.filePath(QStringLiteral("TLConfig.ini")));
    m_importFile = m_dir.filePath(QStringLiteral("vehicles.csv"));
    QFile file(m_importFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("SIM卡号,车牌号码\r\n13900000009,沪A00009\r\n12x,沪A1\r\n");
}

void TestEveryDialog::cleanup()
{
    ModalDialogs::SetHandler({});
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    qApp->setStyleSheet(QString());
    qApp->setFont(QFont());
}

void TestEveryDialog::freshDatabase()
{
    theConnection.Close();
    m_db = std::make_unique<Scratch>(TestDb::Sqlite);
    TOLVANE_REQUIRE_SCRATCH(*m_db);
    QVERIFY2(m_db->connectTheConnection(), qPrintable(theConnection.LastError()));
    QString error;
    QVERIFY2(m_db->exec(kFixture, &error), qPrintable(error));
}

// `how`: 0 a mouse click, else the key given (Return, or Enter of the keypad).
Outcome TestEveryDialog::press(const DialogCase& dialogCase, const QString& button, int how)
{
    Outcome outcome;
    freshDatabase();
    ModalDialogs::SetHandler([&outcome](QDialog& nested) {
        outcome.opened << QString::fromLatin1(nested.metaObject()->className());
        return int(QDialog::Rejected);
    });
    std::unique_ptr<QDialog> dialog = dialogCase.make();
    dialog->show();
    if (!QTest::qWaitForWindowActive(dialog.get()))
        return outcome;
    QPushButton* target = nullptr;
    for (QPushButton* b : reachableButtons(*dialog)) {
        if (buttonKey(b) == button)
            target = b;
        QObject::connect(b, &QPushButton::clicked, dialog.get(),
                         [&outcome, key = buttonKey(b)] { outcome.clicked << key; });
    }
    if (!target)
        return outcome;
    if (how == 0) {
        QTest::mouseClick(target, Qt::LeftButton);
    } else {
        target->setFocus(Qt::TabFocusReason);
        if (QApplication::focusWidget() != target)
            return outcome;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(how),
                        how == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }
    for (const MessageBoxes::Shown& m : MessageBoxes::takeShown())
        outcome.messages << m.caption + QLatin1Char(':') + m.text;
    outcome.visible = dialog->isVisible();
    outcome.result = dialog->result();
    ModalDialogs::SetHandler({});
    return outcome;
}

void TestEveryDialog::enterOnAFocusedButtonDoesWhatAClickDoes()
{
    freshDatabase();
    int buttons = 0;
    for (const DialogCase& dialogCase : everyDialog(*m_login, m_importFile)) {
        QStringList keys;
        {
            std::unique_ptr<QDialog> dialog = dialogCase.make();
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            for (QPushButton* b : reachableButtons(*dialog))
                keys << buttonKey(b);
            (void)MessageBoxes::takeShown();
        }
        QVERIFY2(!keys.isEmpty(), dialogCase.name);
        for (const QString& key : keys) {
            const Outcome clicked = press(dialogCase, key, 0);
            const QString where = QStringLiteral("%1 / %2: ").arg(QLatin1String(dialogCase.name), key);
            QVERIFY2(clicked.clicked == QStringList{key}, qPrintable(where + clicked.describe()));
            for (int enter : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
                const Outcome entered = press(dialogCase, key, enter);
                QVERIFY2(entered == clicked,
                         qPrintable(where + QStringLiteral("Enter gave ") + entered.describe()
                                    + QStringLiteral(", a click ") + clicked.describe()));
            }
            ++buttons;
        }
    }
    // Every dialog's buttons were reached (a dialog that lost them would pass unseen).
    QVERIFY2(buttons >= 50, qPrintable(QString::number(buttons)));
}

void TestEveryDialog::enterOnCloseInTheVehicleEditorSavesNothing()
{
    freshDatabase();
    // Opens the editor on the vehicle and types a new plate.
    auto editPlate = [](CVehicleDialog& editor) {
        editor.show();
        if (!QTest::qWaitForWindowActive(&editor))
            return static_cast<QLineEdit*>(nullptr);
        auto* plate = child<QLineEdit>(editor, "plate");
        plate->setFocus();
        plate->selectAll();
        typeText(plate, QStringLiteral("沪B99999"));
        return plate;
    };
    CVehicleDialog editor(QStringLiteral("13900000001"));
    QVERIFY(editPlate(editor));

    // Tab to 关闭 as a user would, then Enter: the editor closes, nothing is saved.
    auto* close = child<QPushButton>(editor, "close");
    for (int tabs = 0; tabs < 60 && QApplication::focusWidget() != close; ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), close);
    QTest::keyClick(close, Qt::Key_Return);
    QVERIFY(!editor.isVisible());
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    {
        QSqlQuery q(m_db->checker());
        QVERIFY(q.exec(QStringLiteral("select LicensePlate from VehicleInfo where SimId = '13900000001'")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("沪A00001"));
    }

    // Enter in a field still saves.
    CVehicleDialog again(QStringLiteral("13900000001"));
    QLineEdit* plate = editPlate(again);
    QVERIFY(plate);
    QTest::keyClick(plate, Qt::Key_Return);
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！")});
    QVERIFY(again.isVisible());
}

void TestEveryDialog::tabReachesEveryButton()
{
    // No control keeps Tab for itself: walking with Tab from where a dialog
    // opens comes to each of its buttons.
    freshDatabase();
    for (const DialogCase& dialogCase : everyDialog(*m_login, m_importFile)) {
        std::unique_ptr<QDialog> dialog = dialogCase.make();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        QSet<QString> missing;
        for (QPushButton* b : reachableButtons(*dialog))
            missing.insert(buttonKey(b));
        for (int tabs = 0; tabs < 80 && !missing.isEmpty(); ++tabs) {
            QWidget* focused = QApplication::focusWidget();
            QVERIFY2(focused, dialogCase.name);
            if (auto* b = qobject_cast<QPushButton*>(focused))
                missing.remove(buttonKey(b));
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("%1: Tab never reaches %2")
                                                   .arg(QLatin1String(dialogCase.name),
                                                        QStringList(missing.begin(), missing.end()).join(u','))));
        (void)MessageBoxes::takeShown();
    }
}

void TestEveryDialog::buttonsStayWholeWhateverTheFont_data()
{
    QTest::addColumn<bool>("skin");
    QTest::addColumn<qreal>("scale");
    QTest::newRow("skin, default font") << true << 1.0;
    QTest::newRow("skin, font one and a half times as large") << true << 1.5;
    QTest::newRow("plain Qt, default font") << false << 1.0;
    QTest::newRow("plain Qt, font one and a half times as large") << false << 1.5;
}

void TestEveryDialog::buttonsStayWholeWhateverTheFont()
{
    QFETCH(bool, skin);
    QFETCH(qreal, scale);
    freshDatabase();
    // The program's own skin: its padding and borders count against the text.
    if (skin)
        QVERIFY(ApplySkin(QStringLiteral(TOLVANE_SOURCE_DIR "/res")));
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * scale);
    QApplication::setFont(font);

    for (const DialogCase& dialogCase : everyDialog(*m_login, m_importFile)) {
        std::unique_ptr<QDialog> dialog = dialogCase.make();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        const QStringList opened = DialogChecks::CutButtons(dialog.get());
        QVERIFY2(opened.isEmpty(), qPrintable(QStringLiteral("%1 opens with cut buttons: %2")
                                                  .arg(QLatin1String(dialogCase.name), opened.join(u','))));
        // Shrunk as far as it goes, every text still shows.
        dialog->resize(1, 1);
        QApplication::processEvents();
        const QStringList shrunk = DialogChecks::CutButtons(dialog.get());
        QVERIFY2(shrunk.isEmpty(), qPrintable(QStringLiteral("%1 shrinks to cut buttons: %2")
                                                  .arg(QLatin1String(dialogCase.name), shrunk.join(u','))));
        (void)MessageBoxes::takeShown();
    }

    // The main window: each list's filter box shows its whole hint, the
    // narrow third list's too.
    const QString settings = m_dir.filePath(QStringLiteral("main.ini"));
    IniFile ini;
    ini.setValue(QStringLiteral("DB"), QStringLiteral("SERVER"), m_db->server());
    ini.setValue(QStringLiteral("DB"), QStringLiteral("ISCONNECT"), QStringLiteral("TRUE"));
    QVERIFY(ini.save(settings));
    CMainFrame frame(settings);
    frame.Create(false);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    frame.resize(1, 1);
    QApplication::processEvents();
    const QList<QLineEdit*> filters = frame.findChildren<QLineEdit*>(QRegularExpression(QStringLiteral("Filter$")));
    QCOMPARE(filters.size(), 3);
    for (QLineEdit* filter : filters)
        QVERIFY2(filter->width() > filter->fontMetrics().horizontalAdvance(filter->placeholderText()),
                 qPrintable(filter->objectName() + QStringLiteral(" is %1 pixels").arg(filter->width())));
    TOLVANE_VERIFY_BUTTONS_FIT(&frame);
    (void)MessageBoxes::takeShown();
    g_bConnected = false;
}

QTEST_MAIN(TestEveryDialog)
#include "tst_everydialog.moc"
