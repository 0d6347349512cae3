#include "VehicleImportStore.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/WriteResult.h"
#include "journal/Journal.h"
#include "model/CodeTables.h"
#include "model/DateText.h"
#include "model/RowMerge.h"
#include "model/Statements.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <array>

namespace VehicleImport {

namespace {

// Places of the values bound to the insert and the update, in order.
enum Slot {
    SimId, IsUse, IsSmsCenterNoSet, IsSaveMode, IsCenterServerNoSet, VehicleNuber, LicensePlate,
    Chauffeurname1, Chauffeurname2, ChauffeurPhone, ChauffeurMobPhone, GpsId, CommType, ManufacturerId,
    TerminalPasswd, HaveLcdMenu, SmsCenterNo, CenterServerNo, MonitorTel, TelState, ResetPhone, AlarmSpeed,
    CarTransType, RegisterDate, SlotCount
};

// The stored name of each slot's column, for reading existing vehicles.
constexpr std::array<const char*, SlotCount> kColumnOf = {
    "SimId", "IsUse", "IsSmsCenterNoSet", "IsSaveMode", "IsCenterServerNoSet", "VehicleNuber",
    "LicensePlate", "Chauffeurname1", "Chauffeurname2", "ChauffeurPhone", "ChauffeurMobPhone", "GpsId",
    "CommType", "ManufacturerId", "TerminalPasswd", "HaveLcdMenu", "SmsCenterNo", "CenterServerNo",
    "MonitorTel", "TelState", "ResetPhone", "AlarmSpeed", "CarTransType", "RegisterDate"};

enum class Kind { Text, Number, Choice, Maker, Date };

struct ColumnDef
{
    QStringList labels; // the first is the one shown
    Slot slot;
    Kind kind;
    QStringList choices;
};

// Text columns hold at most this many characters (varchar(64) everywhere).
constexpr int kTextLimit = 64;

const QList<ColumnDef>& columnDefs()
{
    static const QList<ColumnDef> defs = [] {
        const QStringList commTypes(g_strCommType.begin(), g_strCommType.end());
        const QStringList telStates(g_strTelState.begin(), g_strTelState.end());
        const QStringList notSetSet = {QStringLiteral("未设置"), QStringLiteral("设置")};
        return QList<ColumnDef>{
            // The export's columns first, under the export's headers.
            {{QStringLiteral("车机卡号"), QStringLiteral("SIM卡号")}, SimId, Kind::Text, {}},
            {{QStringLiteral("车牌号"), QStringLiteral("车牌号码")}, LicensePlate, Kind::Text, {}},
            {{QStringLiteral("车辆编号")}, VehicleNuber, Kind::Text, {}},
            {{QStringLiteral("机器号")}, GpsId, Kind::Text, {}},
            {{QStringLiteral("厂商"), QStringLiteral("设备厂家")}, ManufacturerId, Kind::Maker, {}},
            // The editor's other fields, under its labels.
            {{QStringLiteral("终端特服号")}, CenterServerNo, Kind::Text, {}},
            {{QStringLiteral("短信息中心号码")}, SmsCenterNo, Kind::Text, {}},
            {{QStringLiteral("终端密码")}, TerminalPasswd, Kind::Text, {}},
            {{QStringLiteral("监听电话号码")}, MonitorTel, Kind::Text, {}},
            {{QStringLiteral("超速报警速度")}, AlarmSpeed, Kind::Number, {}},
            {{QStringLiteral("复位电话")}, ResetPhone, Kind::Text, {}},
            {{QStringLiteral("第一司机姓名")}, Chauffeurname1, Kind::Text, {}},
            {{QStringLiteral("第二司机姓名")}, Chauffeurname2, Kind::Text, {}},
            {{QStringLiteral("司机电话")}, ChauffeurPhone, Kind::Text, {}},
            {{QStringLiteral("司机手机")}, ChauffeurMobPhone, Kind::Text, {}},
            {{QStringLiteral("业务类型")}, CarTransType, Kind::Text, {}},
            {{QStringLiteral("注册日期")}, RegisterDate, Kind::Date, {}},
            {{QStringLiteral("省电模式")}, IsSaveMode, Kind::Choice, {QStringLiteral("否"), QStringLiteral("是")}},
            {{QStringLiteral("LCD显示屏")}, HaveLcdMenu, Kind::Choice, {QStringLiteral("无"), QStringLiteral("有")}},
            {{QStringLiteral("特服号设置")}, IsCenterServerNoSet, Kind::Choice, notSetSet},
            {{QStringLiteral("短信中心号设置")}, IsSmsCenterNoSet, Kind::Choice, notSetSet},
            {{QStringLiteral("使用状态")}, IsUse, Kind::Choice, {QStringLiteral("未使用"), QStringLiteral("使用")}},
            {{QStringLiteral("通讯模式")}, CommType, Kind::Choice, commTypes},
            {{QStringLiteral("车载电话状态")}, TelState, Kind::Choice, telStates},
        };
    }();
    return defs;
}

// A header cell as a label: blanks and a closing colon do not count.
QString labelOf(QString cell)
{
    cell = cell.trimmed();
    while (cell.endsWith(QChar(u'：')) || cell.endsWith(QLatin1Char(':')))
        cell.chop(1);
    return cell.trimmed();
}

const ColumnDef* findColumn(const QString& label)
{
    for (const ColumnDef& def : columnDefs()) {
        if (def.labels.contains(label))
            return &def;
    }
    return nullptr;
}

// Every slot has its column.
const ColumnDef& columnOf(int slot)
{
    static const QList<const ColumnDef*> bySlot = [] {
        QList<const ColumnDef*> out(SlotCount, nullptr);
        for (const ColumnDef& def : columnDefs())
            out[def.slot] = &def;
        return out;
    }();
    return *bySlot.at(slot);
}

// The label of each slot, in the update's order.
const QStringList& slotLabels()
{
    static const QStringList labels = [] {
        QStringList out;
        for (int s = 0; s < SlotCount; ++s)
            out << columnOf(s).labels.first();
        return out;
    }();
    return labels;
}

// What a new vehicle gets where the file says nothing: the editor's defaults.
QVariantList newVehicleValues(int defaultMaker)
{
    QVariantList v(SlotCount);
    for (int s = 0; s < SlotCount; ++s)
        v[s] = QStringLiteral("");
    v[IsUse] = 1;
    v[IsSmsCenterNoSet] = 1;
    v[IsSaveMode] = 1;
    v[IsCenterServerNoSet] = 1;
    v[CommType] = 1;
    v[ManufacturerId] = defaultMaker;
    v[HaveLcdMenu] = 1;
    v[TelState] = 0;
    v[AlarmSpeed] = 0;
    v[RegisterDate] = FormatDateTime(QDateTime::currentDateTime());
    return v;
}

bool isIntSlot(int slot)
{
    switch (slot) {
    case IsUse: case IsSmsCenterNoSet: case IsSaveMode: case IsCenterServerNoSet: case CommType:
    case ManufacturerId: case HaveLcdMenu: case TelState: case AlarmSpeed:
        return true;
    default:
        return false;
    }
}

struct Makers
{
    QHash<QString, int> idOf;      // trimmed name → id
    QHash<int, QString> nameOf;    // id → trimmed name
    QSet<QString> ambiguous;       // names more than one manufacturer carries
    int editorDefault = -1;        // the fifth in the database's order, as in the editor
};

bool loadMakers(Makers* makers, QString* error)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectAllManufacturers))) {
        *error = QStringLiteral("读取厂商失败：%1").arg(theConnection.LastError());
        return false;
    }
    int n = 0;
    for (; !rs.IsEOF(); rs.MoveNext(), ++n) {
        const int id = rs.Int(QStringLiteral("ManufacturerID"));
        const QString name = rs.Text(QStringLiteral("ManufacturerName")).trimmed();
        if (n == 4)
            makers->editorDefault = id;
        makers->nameOf.insert(id, name);
        if (makers->idOf.contains(name))
            makers->ambiguous.insert(name);
        else
            makers->idOf.insert(name, id);
    }
    if (rs.Failed()) {
        *error = QStringLiteral("读取厂商失败：%1").arg(theConnection.LastError());
        return false;
    }
    return true;
}

// Where each slot's column stands in the rows of `rs`.
QList<int> slotColumns(const CDbRecordset& rs)
{
    QList<int> at(SlotCount);
    for (int s = 0; s < SlotCount; ++s)
        at[s] = rs.ColumnIndex(QLatin1String(kColumnOf[size_t(s)]));
    return at;
}

// The current row of `rs` in the update's order (`at` from slotColumns). The
// preview and the import's second read use it both, so that their values
// compare alike.
QVariantList storedValues(CDbRecordset& rs, const QList<int>& at)
{
    QVariantList v(SlotCount);
    for (int s = 0; s < SlotCount; ++s)
        v[s] = isIntSlot(s) ? QVariant(rs.IntAt(at[s])) : QVariant(rs.TextAt(at[s]));
    return v;
}

// The stored values of the vehicles whose SIM numbers are in `wanted`: one
// query, whatever the number of vehicles.
bool loadExisting(const QSet<QString>& wanted, QHash<QString, QVariantList>* existing, QString* error)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectAllVehicles))) {
        *error = QStringLiteral("读取车辆失败：%1").arg(theConnection.LastError());
        return false;
    }
    const int simColumn = rs.ColumnIndex(QStringLiteral("SimId"));
    const QList<int> at = slotColumns(rs);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString sim = rs.TextAt(simColumn);
        if (wanted.contains(sim))
            existing->insert(sim, storedValues(rs, at));
    }
    if (rs.Failed()) {
        *error = QStringLiteral("读取车辆失败：%1").arg(theConnection.LastError());
        return false;
    }
    return true;
}

// Reads one cell into `value`; false with `why` when the cell cannot be stored.
bool readCell(const ColumnDef& def, const QString& cell, const Makers& makers, QVariant* value, QString* why)
{
    const QString& label = def.labels.first();
    switch (def.kind) {
    case Kind::Text:
        if (cell.size() > kTextLimit) {
            *why = QStringLiteral("“%1”超过%2个字符").arg(label).arg(kTextLimit);
            return false;
        }
        // Empty text is stored as empty text, never as NULL (as the editor does).
        *value = cell.isNull() ? QStringLiteral("") : cell;
        return true;
    case Kind::Number: {
        bool ok = false;
        const int n = cell.trimmed().toInt(&ok);
        if (!ok) {
            *why = QStringLiteral("“%1”不是整数").arg(label);
            return false;
        }
        *value = n;
        return true;
    }
    case Kind::Choice: {
        const QString t = cell.trimmed();
        if (t.isEmpty()) {
            *value = -1; // as the editor stores a box with nothing chosen
            return true;
        }
        const int at = def.choices.indexOf(t);
        if (at >= 0) {
            *value = at;
            return true;
        }
        bool ok = false;
        const int n = t.toInt(&ok);
        if (ok && n >= -1 && n < def.choices.size()) {
            *value = n;
            return true;
        }
        *why = QStringLiteral("“%1”不是可选的值（%2）").arg(label, def.choices.join(QLatin1Char('/')));
        return false;
    }
    case Kind::Maker: {
        const QString name = cell.trimmed();
        if (makers.ambiguous.contains(name)) {
            *why = QStringLiteral("厂商“%1”有不止一个").arg(name);
            return false;
        }
        const auto it = makers.idOf.constFind(name);
        if (it == makers.idOf.constEnd()) {
            *why = QStringLiteral("未知厂商“%1”").arg(name);
            return false;
        }
        *value = it.value();
        return true;
    }
    case Kind::Date: {
        const QString t = cell.trimmed();
        if (t.isEmpty())
            return true; // keeps what the vehicle has, or now for a new one
        QDateTime when = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!when.isValid())
            when = QDateTime(QDate::fromString(t, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
        if (!when.isValid()) {
            *why = QStringLiteral("“%1”不是日期（年-月-日 时:分:秒）").arg(label);
            return false;
        }
        *value = FormatDateTime(when);
        return true;
    }
    }
    return false;
}

bool keepGoing(const Progress& progress, qint64 done, qint64 total)
{
    return !progress || progress(done, total);
}

} // namespace

bool DecodeFile(const QByteArray& bytes, QString* text, QString* encoding, QString* error)
{
    // Valid UTF-8 is always read as UTF-8 (plain ASCII is the same either way).
    QStringDecoder utf8(QStringConverter::Utf8);
    QString decoded = utf8.decode(bytes);
    if (!utf8.hasError()) {
        *encoding = QStringLiteral("UTF-8");
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        *error = QStringLiteral("文件以UTF-8标记开头，但内容不是有效的UTF-8");
        return false;
    } else {
        QStringDecoder gb("GB18030");
        decoded = gb.isValid() ? gb.decode(bytes) : QString();
        if (!gb.isValid() || gb.hasError()) {
            *error = QStringLiteral("文件既不是UTF-8也不是GBK/GB18030编码");
            return false;
        }
        *encoding = QStringLiteral("GB18030");
    }
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1);
    *text = decoded;
    return true;
}

bool ParseCsv(const QString& text, QList<CsvRecord>* records, QString* error)
{
    QStringList fields;
    QString field;
    bool inQuotes = false;
    bool afterQuote = false;  // the field's closing quote was read
    bool fieldQuoted = false;
    int line = 1;
    int recordLine = 1;
    const qsizetype n = text.size();

    auto endRecord = [&] {
        fields.append(field);
        const bool blank = fields.size() == 1 && fields.first().isEmpty() && !fieldQuoted;
        if (!blank)
            records->append({recordLine, fields});
        fields.clear();
        field.clear();
        afterQuote = fieldQuoted = false;
    };

    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field.append(c);
                    ++i;
                } else {
                    inQuotes = false;
                    afterQuote = true;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field.append(c);
            }
            continue;
        }
        if (c == QLatin1Char(',')) {
            fields.append(field);
            field.clear();
            afterQuote = fieldQuoted = false;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRecord();
            ++line;
            recordLine = line;
        } else if (afterQuote) {
            *error = QStringLiteral("第%1行：引号后面还有文字").arg(line);
            return false;
        } else if (c == QLatin1Char('"') && field.isEmpty() && !fieldQuoted) {
            inQuotes = fieldQuoted = true;
        } else {
            field.append(c);
        }
    }
    if (inQuotes) {
        *error = QStringLiteral("第%1行：引号没有结束").arg(recordLine);
        return false;
    }
    if (!fields.isEmpty() || !field.isEmpty() || fieldQuoted)
        endRecord();
    return true;
}

QString RejectReasonColumn()
{
    return QStringLiteral("拒绝原因");
}

QStringList KnownColumns()
{
    QStringList labels;
    for (const ColumnDef& def : columnDefs())
        labels.append(def.labels.first());
    return labels;
}

Preview PreviewBytes(const QByteArray& bytes, const Progress& progress)
{
    Preview p;
    QString text;
    if (!DecodeFile(bytes, &text, &p.encoding, &p.error))
        return p;
    QList<CsvRecord> records;
    if (!ParseCsv(text, &records, &p.error))
        return p;
    text.clear();
    if (records.isEmpty()) {
        p.error = QStringLiteral("文件是空的");
        return p;
    }

    // The header says which column holds what; null for a column passed over.
    QList<const ColumnDef*> columns;
    int simColumn = -1;
    QSet<int> slotsSeen;
    p.header = records.first().fields;
    const QStringList& header = p.header;
    for (int c = 0; c < header.size(); ++c) {
        const QString label = labelOf(header.at(c));
        if (label == RejectReasonColumn()) {
            columns.append(nullptr);
            continue;
        }
        const ColumnDef* def = findColumn(label);
        if (!def) {
            p.error = QStringLiteral("不认识的列“%1”。能导入的列：%2")
                          .arg(label, KnownColumns().join(QStringLiteral("，")));
            return p;
        }
        if (slotsSeen.contains(def->slot)) {
            p.error = QStringLiteral("列“%1”出现了两次").arg(def->labels.first());
            return p;
        }
        slotsSeen.insert(def->slot);
        if (def->slot == SimId)
            simColumn = c;
        columns.append(def);
    }
    if (simColumn < 0) {
        p.error = QStringLiteral("缺少“车机卡号”列");
        return p;
    }

    // Each SIM number's lines: a number given twice is refused on every line,
    // since nothing says which of them is meant.
    QHash<QString, QList<int>> linesOfSim;
    for (qsizetype r = 1; r < records.size(); ++r) {
        const QStringList& f = records.at(r).fields;
        if (simColumn < f.size() && !f.at(simColumn).trimmed().isEmpty())
            linesOfSim[f.at(simColumn)].append(records.at(r).line);
    }

    Makers makers;
    if (!loadMakers(&makers, &p.error))
        return p;
    p.makerNames = makers.nameOf;
    QHash<QString, QVariantList> existing;
    {
        QSet<QString> wanted;
        wanted.reserve(linesOfSim.size());
        for (auto it = linesOfSim.cbegin(); it != linesOfSim.cend(); ++it)
            wanted.insert(it.key());
        if (!loadExisting(wanted, &existing, &p.error))
            return p;
    }

    const qint64 total = records.size() - 1;
    const QVariantList defaults = newVehicleValues(makers.editorDefault);
    p.lines.reserve(total);
    for (qsizetype r = 1; r < records.size(); ++r) {
        if (r % 1024 == 0 && !keepGoing(progress, r - 1, total)) {
            p.cancelled = true;
            return p;
        }
        const CsvRecord& record = records.at(r);
        PreviewLine line;
        line.line = record.line;
        const QStringList& f = record.fields;
        line.simId = simColumn < f.size() ? f.at(simColumn) : QString();

        QStringList why;
        if (f.size() != header.size())
            why.append(QStringLiteral("有%1个字段，标题有%2个").arg(f.size()).arg(header.size()));
        else if (line.simId.trimmed().isEmpty())
            why.append(QStringLiteral("SIM卡号为空"));
        else if (linesOfSim.value(line.simId).size() > 1) {
            QStringList others;
            for (int l : linesOfSim.value(line.simId))
                if (l != line.line)
                    others.append(QString::number(l));
            why.append(QStringLiteral("SIM卡号在文件中重复（第%1行）").arg(others.join(QStringLiteral("、"))));
        }

        const auto stored = why.isEmpty() ? existing.constFind(line.simId) : existing.constEnd();
        const bool isNew = stored == existing.constEnd();
        QVariantList values = isNew ? defaults : stored.value();
        if (f.size() == header.size()) {
            for (int c = 0; c < columns.size(); ++c) {
                if (!columns.at(c))
                    continue;
                QVariant value;
                QString problem;
                if (!readCell(*columns.at(c), f.at(c), makers, &value, &problem))
                    why.append(problem);
                else if (value.isValid())
                    values[columns.at(c)->slot] = value;
            }
        }

        if (!why.isEmpty()) {
            line.status = LineStatus::Refused;
            line.reason = why.join(QStringLiteral("；"));
            line.fields = f;
            ++p.refusedCount;
        } else if (isNew) {
            line.status = LineStatus::New;
            p.inserts.append(values);
            ++p.newCount;
        } else {
            for (const ColumnDef* def : std::as_const(columns)) {
                if (def && values.at(def->slot) != stored.value().at(def->slot))
                    line.changed.append(def->labels.first());
            }
            if (line.changed.isEmpty()) {
                line.status = LineStatus::Unchanged;
                ++p.unchangedCount;
            } else {
                line.status = LineStatus::Changed;
                p.updates.append({line.simId, stored.value(), values});
                ++p.changedCount;
            }
        }
        p.lines.append(line);
    }
    keepGoing(progress, total, total);
    p.ok = true;
    return p;
}

Preview PreviewFile(const QString& path, const Progress& progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Preview p;
        p.error = QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString());
        return p;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        Preview p;
        p.error = QStringLiteral("无法读取文件 %1：%2").arg(path, file.errorString());
        return p;
    }
    file.close();
    return PreviewBytes(bytes, progress);
}

namespace {
QStringList asTexts(const QVariantList& values)
{
    QStringList texts;
    texts.reserve(values.size());
    for (const QVariant& v : values)
        texts << v.toString();
    return texts;
}

// A value as the file would give it: a choice or a manufacturer by its name.
QString shownValue(int slot, const QVariant& value, const QHash<int, QString>& makerNames)
{
    const ColumnDef& def = columnOf(slot);
    switch (def.kind) {
    case Kind::Choice: {
        const int n = value.toInt();
        if (n == -1)
            return QString();
        return n >= 0 && n < def.choices.size() ? def.choices.at(n) : QString::number(n);
    }
    case Kind::Maker:
        return makerNames.value(value.toInt(), value.toString());
    case Kind::Text:
    case Kind::Number:
    case Kind::Date:
        break;
    }
    return value.toString();
}

enum class Reread { Found, Gone, Failed };

// Vehicles as stored now, one after another, each locked until the
// transaction ends (on SQLite the transaction holds the write lock already).
// The select is prepared once: one round trip per vehicle.
class LockedReads
{
public:
    // `full` gets every column of the row, for the journal.
    Reread read(const QString& simId, QVariantList* now, Journal::Row* full)
    {
        if (!m_opened) {
            const char* select =
                theConnection.LocksRowsWhenRead() ? Sql::kSelectVehicleForUpdate : Sql::kSelectVehicleBySim;
            if (!m_rs.Open(QLatin1String(select), {simId}))
                return Reread::Failed;
            m_opened = true;
        } else if (!m_rs.Requery({simId})) {
            return Reread::Failed;
        }
        if (m_rs.IsEOF())
            return m_rs.Failed() ? Reread::Failed : Reread::Gone;
        if (m_at.isEmpty()) // from a row, whatever a driver tells of an empty result
            m_at = slotColumns(m_rs);
        *now = storedValues(m_rs, m_at);
        if (m_all.isEmpty())
            for (const QString& column : Journal::ColumnsOf(QStringLiteral("VehicleInfo")))
                m_all << m_rs.ColumnIndex(column);
        full->clear();
        for (int i : std::as_const(m_all))
            full->append(i < 0 ? QVariant(QMetaType(QMetaType::QString)) : m_rs.ValueAt(i));
        return Reread::Found;
    }

private:
    CDbRecordset m_rs;
    bool m_opened = false;
    QList<int> m_at;  // empty until the first vehicle found
    QList<int> m_all; // every journaled column, the same
};

// The row an insert of the design's statement leaves: its values, the
// fleet it writes as '1', and no remark.
Journal::Row insertedRow(const QVariantList& values)
{
    Journal::Row row = values.mid(0, 23);
    row << QStringLiteral("1") << values.value(23) << QVariant(QMetaType(QMetaType::QString));
    return row;
}

// The row `before` after the design's update with `values` (its key last).
Journal::Row updatedRow(const Journal::Row& before, const QVariantList& values)
{
    Journal::Row row = before;
    for (int i = 0; i < 23; ++i)
        row[i] = values.value(i);
    row[24] = values.value(23);
    return row;
}
} // namespace

ImportResult Apply(const Preview& preview, Mode mode, const Progress& progress)
{
    ImportResult result;
    if (!preview.ok) {
        result.error = preview.error;
        return result;
    }
    const QList<VehicleUpdate> noUpdates;
    const QList<VehicleUpdate>& updates = mode == Mode::AddAndUpdate ? preview.updates : noUpdates;
    const qint64 total = preview.inserts.size() + updates.size();
    constexpr qsizetype chunk = 512;
    bool cancelled = false;
    qint64 done = 0;
    int updated = 0;
    int conflictVehicles = 0;
    QList<ImportConflict> conflicts;

    Journal::Recorder journal(Journal::Action::Import, QStringLiteral("VehicleInfo"), QString());
    const WriteResult written = InTransaction(
        [&]() -> WriteResult {
            for (qsizetype at = 0; at < preview.inserts.size(); at += chunk) {
                const QList<QVariantList> rows = preview.inserts.mid(at, chunk);
                if (!theConnection.ExecuteEach(QLatin1String(Sql::kInsertVehicle), rows))
                    return WriteResult::lastError();
                for (const QVariantList& row : rows)
                    journal.Add({Journal::Subject::Vehicle, {row.value(0).toString()}, {}, {insertedRow(row)}});
                done += rows.size();
                if (!keepGoing(progress, done, total)) {
                    cancelled = true;
                    return WriteResult::failed(QString());
                }
            }
            // Each vehicle of a chunk is read locked and merged, then the
            // chunk's updates run as one prepared statement: the rows stay
            // locked until the transaction ends, so writing them a little
            // later changes nothing.
            LockedReads reads;
            for (qsizetype at = 0; at < updates.size(); at += chunk) {
                QList<QVariantList> rows;
                for (qsizetype i = at; i < qMin(at + chunk, updates.size()); ++i) {
                    const VehicleUpdate& update = updates.at(i);
                    QVariantList now;
                    Journal::Row before;
                    switch (reads.read(update.simId, &now, &before)) {
                    case Reread::Failed:
                        return WriteResult::failed(QStringLiteral("读取SIM卡号为%1的车辆失败。%2")
                                                       .arg(update.simId, theConnection.LastError()));
                    case Reread::Gone:
                        conflicts.append({update.simId, QString(), QString(), QString(), QString()});
                        ++conflictVehicles;
                        continue;
                    case Reread::Found:
                        break;
                    }
                    if (now == update.previewed) { // nobody else changed it: the file's values as they are
                        rows.append(update.fromFile + QVariantList{update.simId});
                        journal.Add({Journal::Subject::Vehicle, {update.simId}, {before},
                                     {updatedRow(before, rows.last())}});
                        continue;
                    }
                    const QStringList nowTexts = asTexts(now);
                    const RowMerge merge =
                        MergeRow(slotLabels(), asTexts(update.previewed), nowTexts, asTexts(update.fromFile));
                    if (merge.clashed()) {
                        for (const FieldClash& clash : merge.clashes) {
                            const int s = clash.field;
                            conflicts.append({update.simId, clash.label,
                                              shownValue(s, update.previewed.at(s), preview.makerNames),
                                              shownValue(s, now.at(s), preview.makerNames),
                                              shownValue(s, update.fromFile.at(s), preview.makerNames)});
                        }
                        ++conflictVehicles;
                        continue;
                    }
                    // The design's update of all columns, each with the merge's value.
                    QVariantList values(SlotCount);
                    for (int s = 0; s < SlotCount; ++s)
                        values[s] = merge.merged.at(s) == nowTexts.at(s) ? now.at(s) : update.fromFile.at(s);
                    values.append(update.simId);
                    rows.append(values);
                    journal.Add({Journal::Subject::Vehicle, {update.simId}, {before}, {updatedRow(before, values)}});
                }
                if (!rows.isEmpty() && !theConnection.ExecuteEach(QLatin1String(Sql::kUpdateVehicle), rows))
                    return WriteResult::lastError();
                if (!rows.isEmpty() && theConnection.LastRowsAffected() != rows.size())
                    return WriteResult::failed(QStringLiteral("有车辆在写入时已不存在"));
                updated += int(rows.size());
                done = preview.inserts.size() + qMin(at + chunk, updates.size());
                if (!keepGoing(progress, done, total)) {
                    cancelled = true;
                    return WriteResult::failed(QString());
                }
            }
            journal.SetKey(QStringLiteral("增加 %1 辆，修改 %2 辆").arg(preview.inserts.size()).arg(updated));
            return WriteResult::done();
        },
        /*writeLock=*/true, &journal);
    if (cancelled) {
        result.status = ImportResult::Cancelled;
        return result;
    }
    if (!written.ok()) {
        result.error = written.error;
        return result;
    }
    result.status = ImportResult::Done;
    result.added = int(preview.inserts.size());
    result.updated = updated;
    result.conflictVehicles = conflictVehicles;
    result.conflicts = conflicts;
    return result;
}

QString ConflictText(const ImportConflict& conflict)
{
    if (conflict.column.isEmpty())
        return QStringLiteral("%1：预览之后已被删除，没有重新增加").arg(conflict.simId);
    return QStringLiteral("%1：%2 预览时“%3”→现在“%4”，文件中“%5”")
        .arg(conflict.simId, conflict.column, conflict.previewed, conflict.now, conflict.inFile);
}

QString ConflictCountText(const ImportResult& result)
{
    return QStringLiteral("有 %1 辆车在预览之后已被他人修改或删除，没有写入").arg(result.conflictVehicles);
}

QList<QStringList> RejectedRecords(const Preview& preview)
{
    if (!preview.ok)
        return {};
    // Without the file's own reason column: mending rounds never pile them up.
    QList<int> kept;
    for (int c = 0; c < preview.header.size(); ++c) {
        if (labelOf(preview.header.at(c)) != RejectReasonColumn())
            kept.append(c);
    }
    auto keptOf = [&kept](const QStringList& fields) {
        QStringList out;
        out.reserve(kept.size() + 1);
        for (int c : kept)
            out.append(fields.at(c));
        return out;
    };

    QList<QStringList> records{keptOf(preview.header) << RejectReasonColumn()};
    for (const PreviewLine& line : preview.lines) {
        if (line.status != LineStatus::Refused)
            continue;
        // Fields that do not line up with the header cannot be told apart,
        // so all of them stay for the user to sort out.
        QStringList fields = line.fields.size() == preview.header.size() ? keptOf(line.fields) : line.fields;
        fields.append(line.reason);
        records.append(fields);
    }
    return records;
}

QString CountsText(const Preview& preview)
{
    return QStringLiteral("新增 %1 辆，修改 %2 辆，未变 %3 辆，拒绝 %4 行")
        .arg(preview.newCount)
        .arg(preview.changedCount)
        .arg(preview.unchangedCount)
        .arg(preview.refusedCount);
}

QString RefusalText(const PreviewLine& line)
{
    return QStringLiteral("第%1行 %2：%3").arg(line.line).arg(line.simId, line.reason);
}

QString StatusText(LineStatus status)
{
    switch (status) {
    case LineStatus::New:
        return QStringLiteral("新增");
    case LineStatus::Changed:
        return QStringLiteral("修改");
    case LineStatus::Unchanged:
        return QStringLiteral("未变");
    case LineStatus::Refused:
        return QStringLiteral("拒绝");
    }
    return QString();
}

} // namespace VehicleImport
