#include "LineStationAddDialog.h"

#include "LineGeometry.h"
#include "RouteStore.h"
#include "model/KeyRules.h"
#include "ui/ByteLimit.h"
#include "ui/FormParts.h"
#include "ui/MessageBoxes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace FormParts;

namespace {
// The up/down box takes any text while typing; only a save checks its length.
constexpr int kUpDownLimit = 20;

QLineEdit* limitedEdit(QWidget* parent, const QString& label, const QString& objectName, int bytes)
{
    QLineEdit* e = FormLineEdit(parent, label, objectName);
    ByteLimit::Apply(e, bytes);
    return e;
}

// A station is named by its SIM number and its line: those are keys.
QLineEdit* keyEdit(QWidget* parent, const QString& label, const QString& objectName, int bytes)
{
    QLineEdit* e = FormLineEdit(parent, label, objectName);
    ByteLimit::ApplyToKey(e, bytes);
    return e;
}
} // namespace

CLineStationAddDialog::CLineStationAddDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("添加站点信息"));
    setAccessibleName(windowTitle());

    // Made in Tab order: across each row, then down.
    m_stationName = limitedEdit(this, QStringLiteral("站点名称"), QStringLiteral("stationName"), 40);
    m_sim = keyEdit(this, QStringLiteral("站点DTU的SIMID"), QStringLiteral("sim"), 15);
    m_line = keyEdit(this, QStringLiteral("线路名称"), QStringLiteral("line"), 20);
    m_upDown = FormComboBox(this, QStringLiteral("上下行"), QStringLiteral("upDown"));
    m_upDown->setEditable(true);
    m_upDown->setInsertPolicy(QComboBox::NoInsert); // a typed text is stored, not added to the choices
    m_upDown->addItems({QStringLiteral("上行"), QStringLiteral("下行")}); // in pinyin order already
    m_upDown->setCurrentIndex(-1);
    m_latitude = limitedEdit(this, QStringLiteral("纬度"), QStringLiteral("latitude"), 20);
    m_longitude = limitedEdit(this, QStringLiteral("经度"), QStringLiteral("longitude"), 20);
    m_direction = limitedEdit(this, QStringLiteral("站点方向"), QStringLiteral("direction"), 20);
    m_stationNumber = limitedEdit(this, QStringLiteral("站点序号"), QStringLiteral("stationNumber"), 20);

    auto* grid = new QGridLayout;
    const QList<QPair<QString, QWidget*>> cells = {
        {QStringLiteral("站点名称"), m_stationName}, {QStringLiteral("站点DTU的SIMID"), m_sim},
        {QStringLiteral("线路名称"), m_line},        {QStringLiteral("上下行"), m_upDown},
        {QStringLiteral("纬度"), m_latitude},        {QStringLiteral("经度"), m_longitude},
        {QStringLiteral("站点方向"), m_direction},   {QStringLiteral("站点序号"), m_stationNumber},
    };
    for (int i = 0; i < cells.size(); ++i) {
        const int row = i / 2;
        const int column = (i % 2) * 2;
        grid->addWidget(FormLabel(this, cells[i].first, cells[i].second), row, column);
        grid->addWidget(cells[i].second, row, column + 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    QPushButton* ok = FormButton(this, QStringLiteral("确定"), QStringLiteral("confirm"));
    QPushButton* close = FormButton(this, QStringLiteral("关闭"), QStringLiteral("close"));
    ok->setDefault(true); // Enter in a field adds, never closes with the typing lost
    connect(ok, &QPushButton::clicked, this, &CLineStationAddDialog::AddLineStation);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(500, 220);
}

void CLineStationAddDialog::AddLineStation()
{
    RouteStore::StationRecord s;
    s.stationName = m_stationName->text();
    s.simId = KeyRules::Trimmed(m_sim->text());
    s.lineName = KeyRules::Trimmed(m_line->text());
    s.upDown = m_upDown->currentText();
    s.latitude = m_latitude->text();
    s.longitude = m_longitude->text();
    s.direction = m_direction->text();
    s.stationNumber = m_stationNumber->text();

    if (!ByteLimit::Fits(s.upDown, kUpDownLimit)) {
        MessageBoxes::showResult(this, ByteLimit::TooLongMessage(kUpDownLimit));
        m_upDown->setFocus();
        return;
    }
    // Every field must be filled; the SIM number and the line name, which
    // name the station, not with blanks alone.
    const QList<QPair<QWidget*, bool>> filled = {
        {m_stationName, !s.stationName.isEmpty()},    {m_sim, !s.simId.isEmpty()},
        {m_line, !s.lineName.isEmpty()},    {m_upDown, !s.upDown.isEmpty()},
        {m_latitude, !s.latitude.isEmpty()},          {m_longitude, !s.longitude.isEmpty()},
        {m_direction, !s.direction.isEmpty()},        {m_stationNumber, !s.stationNumber.isEmpty()},
    };
    for (const auto& [field, ok] : filled) {
        if (!ok) {
            MessageBoxes::showResult(this, QStringLiteral("请将站点信息填写完整，所有栏都需要填好!"));
            field->setFocus();
            return;
        }
    }
    if (!CoordinatesAccepted(s))
        return;
    ShowWriteResult(this, RouteStore::AddLineStation(s), QStringLiteral("增加成功！"),
                    QStringLiteral("你输入的站点线路卡号已经添加过了，如果需要更改线路，请先删除该SIMID的线路信息!"),
                    QStringLiteral("增加失败！"));
}

bool CLineStationAddDialog::CoordinatesAccepted(const RouteStore::StationRecord& s)
{
    const LineGeometry::Reading latitude = LineGeometry::ReadLatitude(s.latitude);
    const LineGeometry::Reading longitude = LineGeometry::ReadLongitude(s.longitude);
    // A latitude out of range that reads as a longitude, beside a longitude
    // that reads as a latitude, is asked about rather than refused: a line
    // stored that way throughout needs its next station stored alike.
    QString warning = LineGeometry::SwappedWarning(s.latitude, s.longitude);
    if (warning.isEmpty()) {
        const QList<QPair<const LineGeometry::Reading*, QLineEdit*>> readings = {{&latitude, m_latitude},
                                                                                 {&longitude, m_longitude}};
        for (const auto& [reading, field] : readings) {
            if (!reading->ok) {
                MessageBoxes::showResult(this, reading->reason);
                field->setFocus();
                return false;
            }
        }
        // Unreadable stations only mean no question: the add then tells
        // its own failure, if any.
        QVector<RouteStore::StationRecord> others;
        if (RouteStore::LoadLineStations(s.lineName, &others))
            warning = LineGeometry::FarWarning(LineGeometry::Build(s.lineName, others), latitude.value,
                                               longitude.value);
    }
    if (warning.isEmpty())
        return true;
    if (MessageBoxes::ask(this, warning, QStringLiteral("仍然添加"), QStringLiteral("返回修改")) == MessageBoxes::Ok)
        return true;
    m_latitude->setFocus();
    return false;
}
