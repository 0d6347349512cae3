/*
 * Describes journal entries: the names of actions and subjects, the row layout of each journalled
 * table, the text form of an entry's changes, and the comparisons and labels used when an entry is
 * shown. kActions, kSubjects and tables() are fixed lookup tables searched in order, and each
 * exported name or label is read from them. A row is a list of values in the column order that
 * tables() gives. That same order sets the width ChangesFromUtf8 checks, and the position
 * ChangedColumns and the restore code use to read a column. AppendChangeText writes the stored
 * JSON by hand, and ChangesFromUtf8 reads it back through QJsonDocument.
 */
#include "JournalEntry.h"

#include "db/VariantText.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>

#include <algorithm>

namespace Journal {

namespace {
// Pairs an action with its stored code and its display text. The code is what is written to
// storage, so changing one would stop older stored entries from being read back.
struct ActionName
{
    Action action;
    const char* code;
    const char16_t* text;
};
// Searched in order by ActionCode, ActionFromCode and ActionText. An action missing from this
// table gets an empty code and an empty text.
constexpr ActionName kActions[] = {
    {Action::Add, "add", u"增加"},
    {Action::Change, "change", u"修改"},
    {Action::Delete, "delete", u"删除"},
    {Action::Assign, "assign", u"分配"},
    {Action::Send, "send", u"下发"},
    {Action::Import, "import", u"导入"},
    {Action::Restore, "restore", u"恢复"},
    {Action::Undo, "undo", u"撤销"},
    {Action::UndoImport, "undo-import", u"撤销导入"},
};

// Pairs a subject with its stored code and the table that holds its rows.
struct SubjectName
{
    Subject subject;
    const char* code;
    const char* table;
};
// LinksOfUser and LinksOfSim both name UserVehicle. Anything grouped by TableOf therefore puts the
// rows of both subjects together.
constexpr SubjectName kSubjects[] = {
    {Subject::Account, "account", "UserInfo"},
    {Subject::LinksOfUser, "links-of-user", "UserVehicle"},
    {Subject::Vehicle, "vehicle", "VehicleInfo"},
    {Subject::LinksOfSim, "links-of-sim", "UserVehicle"},
    {Subject::Manufacturer, "manufacturer", "GpsManufacturer"},
    {Subject::VehicleLine, "vehicle-line", "gjvehicleline"},
    {Subject::Stations, "stations", "gjstationline"},
    {Subject::Commands, "commands", "EQUIPMENTINITIALIZTION"},
};

struct Column
{
    const char* name;
    const char16_t* label;
};
// A table's name, its display label and its columns. The column order is the order of values in
// every row image of that table.
struct Table
{
    const char* name;
    const char16_t* label;
    QList<Column> columns;
};

// Built once, on the first call. A column must never be inserted or reordered here without also
// changing stored rows, because ChangesFromUtf8 refuses rows whose width differs and other code
// reads columns by position.
const QList<Table>& tables()
{
    static const QList<Table> all = {
        {"UserInfo", u"帐号",
         {{"UserId", u"用户账号"},
          {"UserNumber", u"用户编号"},
          {"PassWd", u"用户密码"},
          {"CompanyName", u"公司名称"},
          {"ParentCompany", u"母账号"},
          {"Userlevel", u"账号级别"},
          {"UserState", u"账号状态"},
          {"BeginTime", u"开始时间"},
          {"EndTime", u"结束时间"},
          {"ComAdd", u"单位地址"},
          {"ContactMan", u"联系人"},
          {"ContactPhone", u"联系电话"},
          {"ContactMobPhone", u"联系手机"},
          {"Remark", u"备注"}}},
        {"VehicleInfo", u"车辆",
         {{"SimId", u"SIM卡号"},
          {"IsUse", u"使用状态"},
          {"IsSmsCenterNoSet", u"短信中心号设置"},
          {"IsSaveMode", u"省电模式"},
          {"IsCenterServerNoSet", u"特服号设置"},
          {"VehicleNuber", u"车辆编号"},
          {"LicensePlate", u"车牌号码"},
          {"Chauffeurname1", u"第一司机姓名"},
          {"Chauffeurname2", u"第二司机姓名"},
          {"ChauffeurPhone", u"司机电话"},
          {"ChauffeurMobPhone", u"司机手机"},
          {"GpsId", u"机器号"},
          {"CommType", u"通讯模式"},
          {"ManufacturerId", u"设备厂家"},
          {"TerminalPasswd", u"终端密码"},
          {"HaveLcdMenu", u"LCD显示屏"},
          {"SmsCenterNo", u"短信息中心号码"},
          {"CenterServerNo", u"终端特服号"},
          {"MonitorTel", u"监听电话号码"},
          {"TelState", u"车载电话状态"},
          {"ResetPhone", u"复位电话"},
          {"AlarmSpeed", u"超速报警速度"},
          {"CarTransType", u"业务类型"},
          {"motorcadeid", u"车队"},
          {"RegisterDate", u"注册日期"},
          {"Remark", u"备注"}}},
        {"UserVehicle", u"车辆分配", {{"UserId", u"用户账号"}, {"SimId", u"SIM卡号"}}},
        {"GpsManufacturer", u"厂商", {{"ManufacturerID", u"厂商编号"}, {"ManufacturerName", u"厂商名称"}, {"Remark", u"备注"}}},
        {"EQUIPMENTINITIALIZTION", u"初始化指令",
         {{"SIMID", u"SIM卡号"}, {"CONTENT", u"指令内容"}, {"ISSEND", u"发送状态"}, {"TIMELOG", u"时间"}}},
        {"gjvehicleline", u"车辆线路", {{"simid", u"SIM卡号"}, {"linename", u"所属线路"}}},
        {"gjstationline", u"线路站点",
         {{"stationname", u"站点名称"},
          {"simid", u"DTU的SIM卡号"},
          {"linename", u"线路名称"},
          {"shangxiaxing", u"上下行"},
          {"latitude", u"纬度"},
          {"longitude", u"经度"},
          {"direction", u"站点方向"},
          {"stationnumber", u"站点序号"}}},
    };
    return all;
}

// Table names are matched case-insensitively, so "userinfo" finds UserInfo. The result is nullptr
// when no table matches.
const Table* tableNamed(const QString& name)
{
    for (const Table& t : tables())
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Produces the JSON form of one value. Null and invalid values become JSON null, and only whole
// numbers within ±2^53 stay numbers. For example, 12 becomes the number 12, while 2^53 itself and
// doubles are written as text through VariantToText.
QJsonValue toJson(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue(QJsonValue::Null);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
        // Whole numbers keep their type, so that a restore binds a number to
        // a number column; beyond 2^53 JSON cannot hold them exactly.
        if (qAbs(v.toLongLong()) < (qint64(1) << 53))
            return QJsonValue(v.toLongLong());
        break;
    case QMetaType::Bool:
        // A bool is stored as 1 or 0, so it reads back as a number.
        return QJsonValue(v.toBool() ? 1 : 0);
    default:
        break;
    }
    return QJsonValue(VariantToText(v));
}

QVariant fromJson(const QJsonValue& j)
{
    // A null comes back as a null QVariant of string type, which still carries a type for the
    // value it binds.
    if (j.isNull() || j.isUndefined())
        return QVariant(QMetaType(QMetaType::QString));
    if (j.isDouble()) {
        const double d = j.toDouble();
        // A whole double reads back as an integer, so 42.0 becomes 42 and 1.5 stays 1.5. This
        // matches toJson, which writes whole numbers only.
        if (d == double(qint64(d)))
            return QVariant(qlonglong(d));
        return QVariant(d);
    }
    return QVariant(j.toString());
}

// Each element must be an array of exactly `width` values, or the function returns false. For
// example, a UserVehicle row must hold 2 values. Rows are appended to `rows` as they are read, so
// a caller that fails part-way is left with a partly filled list.
bool rowsFromJson(const QJsonValue& j, int width, QList<Row>& rows)
{
    if (!j.isArray())
        return false;
    for (const QJsonValue& r : j.toArray()) {
        if (!r.isArray())
            return false;
        const QJsonArray values = r.toArray();
        if (values.size() != width)
            return false;
        Row row;
        row.reserve(width);
        for (const QJsonValue& v : values)
            row.append(fromJson(v));
        rows.append(row);
    }
    return true;
}
} // namespace

QString ActionCode(Action action)
{
    for (const ActionName& a : kActions)
        if (a.action == action)
            return QLatin1String(a.code);
    return QString();
}

// The code must match exactly, with case, and `action` is left as it was when nothing matches.
// SubjectFromCode works the same way.
bool ActionFromCode(const QString& code, Action& action)
{
    for (const ActionName& a : kActions)
        if (code == QLatin1String(a.code)) {
            action = a.action;
            return true;
        }
    return false;
}

QString ActionText(Action action)
{
    for (const ActionName& a : kActions)
        if (a.action == action)
            return QString::fromUtf16(a.text);
    return QString();
}

QString SubjectCode(Subject subject)
{
    for (const SubjectName& s : kSubjects)
        if (s.subject == subject)
            return QLatin1String(s.code);
    return QString();
}

bool SubjectFromCode(const QString& code, Subject& subject)
{
    for (const SubjectName& s : kSubjects)
        if (code == QLatin1String(s.code)) {
            subject = s.subject;
            return true;
        }
    return false;
}

QString TableOf(Subject subject)
{
    for (const SubjectName& s : kSubjects)
        if (s.subject == subject)
            return QLatin1String(s.table);
    return QString();
}

// The map is built once from tables() and keyed by lower-case name, so any spelling of a table
// name finds it.
const QStringList& ColumnsOf(const QString& table)
{
    static const QHash<QString, QStringList> columns = [] {
        QHash<QString, QStringList> all;
        for (const Table& t : tables()) {
            QStringList names;
            for (const Column& c : t.columns)
                names << QLatin1String(c.name);
            all.insert(QString::fromLatin1(t.name).toLower(), names);
        }
        return all;
    }();
    // An unknown table gets a reference to this static empty list, which stays valid for the life
    // of the program.
    static const QStringList none;
    const auto it = columns.constFind(table.toLower());
    return it == columns.constEnd() ? none : *it;
}

// When either the table or the column is unknown, the column name is returned as it was passed in.
QString ColumnLabel(const QString& table, const QString& column)
{
    if (const Table* t = tableNamed(table))
        for (const Column& c : t->columns)
            if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
                return QString::fromUtf16(c.label);
    return column;
}

QString TableLabel(const QString& table)
{
    if (const Table* t = tableNamed(table))
        return QString::fromUtf16(t->label);
    return table;
}

// Only UserInfo.PassWd and VehicleInfo.TerminalPasswd count as secret, compared without regard to
// case.
bool IsSecretColumn(const QString& table, const QString& column)
{
    return (table.compare(QLatin1String("UserInfo"), Qt::CaseInsensitive) == 0
            && column.compare(QLatin1String("PassWd"), Qt::CaseInsensitive) == 0)
           || (table.compare(QLatin1String("VehicleInfo"), Qt::CaseInsensitive) == 0
               && column.compare(QLatin1String("TerminalPasswd"), Qt::CaseInsensitive) == 0);
}

bool Entry::Restorable() const
{
    return !RestoreText().isEmpty();
}

// Exactly the four actions that Restore in JournalRestore.cpp handles get a label. Every other
// action yields an empty text, which makes Restorable false.
QString Entry::RestoreText() const
{
    switch (action) {
    case Action::Delete:
        return QStringLiteral("恢复");
    case Action::Change:
    case Action::Assign:
        return QStringLiteral("撤销");
    case Action::Import:
        return QStringLiteral("撤销导入");
    case Action::Add:
    case Action::Send:
    case Action::Restore:
    case Action::Undo:
    case Action::UndoImport:
        break;
    }
    return QString();
}

namespace {
void appendJsonString(QByteArray& out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // From the first non-ASCII character on, the rest is converted to UTF-8 in one step. The
        // bytes of a multi-byte UTF-8 sequence are all 0x80 or above, so they never match the
        // quote, backslash or control tests and are copied as they are.
        if (c >= 0x80) {
            // The rest as UTF-8 in one go, escaping what JSON needs.
            const QByteArray rest = text.mid(i).toUtf8();
            for (const char ch : rest) {
                const auto b = static_cast<unsigned char>(ch);
                if (b == '"' || b == '\\') {
                    out += '\\';
                    out += char(b);
                } else if (b < 0x20) {
                    out += "\\u00";
                    out += hex[b >> 4];
                    out += hex[b & 15];
                } else {
                    out += char(b);
                }
            }
            break;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    out += '"';
}

// Strings are written straight from the variant. Other values go through toJson, so null, numbers
// and bools end up written the same way toJson would store them.
void appendJsonValue(QByteArray& out, const QVariant& v)
{
    if (!v.isValid() || v.isNull()) {
        out += "null";
        return;
    }
    if (v.typeId() == QMetaType::QString) {
        appendJsonString(out, *static_cast<const QString*>(v.constData()));
        return;
    }
    const QJsonValue j = toJson(v);
    // toJson gives a double only for whole numbers within ±2^53, so this integer conversion is
    // exact.
    if (j.isDouble())
        out += QByteArray::number(qint64(j.toDouble()));
    else
        appendJsonString(out, j.toString());
}

void appendRows(QByteArray& out, const QList<Row>& rows)
{
    out += '[';
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (r > 0)
            out += ',';
        out += '[';
        const Row& row = rows.at(r);
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                out += ',';
            appendJsonValue(out, row.at(i));
        }
        out += ']';
    }
    out += ']';
}
} // namespace

// A comma is added whenever `out` is not empty. The buffer must therefore be empty before the
// first change, or hold only earlier changes.
void AppendChangeText(QByteArray& out, const Change& c)
{
    // Written by hand: an import's entry holds every vehicle it wrote, and
    // a JSON document of them all would cost several times their size.
    if (!out.isEmpty())
        out += ',';
    out += "{\"s\":";
    appendJsonString(out, SubjectCode(c.subject));
    out += ",\"k\":[";
    for (qsizetype i = 0; i < c.key.size(); ++i) {
        if (i > 0)
            out += ',';
        appendJsonString(out, c.key.at(i));
    }
    out += "],\"b\":";
    appendRows(out, c.before);
    out += ",\"a\":";
    appendRows(out, c.after);
    out += '}';
}

QString ChangesToText(const QList<Change>& changes)
{
    QByteArray out;
    for (const Change& c : changes)
        AppendChangeText(out, c);
    // The brackets turn the comma-separated changes into one JSON array. No changes give "[]".
    return QString::fromUtf8('[' + out + ']');
}

bool ChangesFromText(const QString& text, QList<Change>& changes)
{
    return ChangesFromUtf8(text.toUtf8(), changes);
}

// Reads the result into a local list and assigns `changes` only when every element has been read.
// Any error leaves the caller's list untouched, and "[]" yields an empty list with true.
bool ChangesFromUtf8(const QByteArray& text, QList<Change>& changes)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isArray())
        return false;
    QList<Change> read;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        Change c;
        // An element that is not an object gives an empty object here, so its missing "s" fails
        // the subject lookup and the whole text is refused.
        if (!SubjectFromCode(o.value(QStringLiteral("s")).toString(), c.subject))
            return false;
        for (const QJsonValue& k : o.value(QStringLiteral("k")).toArray())
            c.key << k.toString();
        // The expected width comes from the subject's table. For example, a vehicle change needs
        // rows of 26 values, and a missing "b" or "a" is not an array, so it fails.
        const int width = int(ColumnsOf(TableOf(c.subject)).size());
        if (!rowsFromJson(o.value(QStringLiteral("b")), width, c.before)
            || !rowsFromJson(o.value(QStringLiteral("a")), width, c.after))
            return false;
        read.append(c);
    }
    changes = read;
    return true;
}

QString ValueText(const QVariant& value)
{
    return VariantToText(value);
}

// Values are compared as text, so NULL and empty text count as equal, and rows of different
// lengths are never the same.
bool SameRow(const Row& a, const Row& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (ValueText(a.at(i)) != ValueText(b.at(i)))
            return false;
    return true;
}

// Sorting each side's row texts makes the comparison ignore order but still count duplicates.
// [[a],[b]] matches [[b],[a]], while [[a],[a]] does not match [[a],[b]].
bool SameRows(const QList<Row>& a, const QList<Row>& b)
{
    if (a.size() != b.size())
        return false;
    auto texts = [](const QList<Row>& rows) {
        QList<QStringList> out;
        for (const Row& row : rows) {
            QStringList t;
            for (const QVariant& v : row)
                t << ValueText(v);
            out << t;
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    return texts(a) == texts(b);
}

// The result holds labels in the order they are first found, each label once because of `note`.
QStringList ChangedColumns(const Entry& entry)
{
    QStringList changed;
    auto note = [&](const QString& label) {
        if (!changed.contains(label))
            changed << label;
    };
    // The rows of each table, before and after, across the entry's changes:
    // one row on each side (a row changed, its key too perhaps) changed the
    // columns that differ; rows that came or went changed the table's rows.
    QStringList tables;
    // Rows are grouped by table in the order tables first appear. Both link subjects share
    // UserVehicle, so their rows land in the same lists.
    QHash<QString, QList<Row>> before;
    QHash<QString, QList<Row>> after;
    for (const Change& c : entry.changes) {
        const QString table = TableOf(c.subject);
        if (!tables.contains(table))
            tables << table;
        before[table] << c.before;
        after[table] << c.after;
    }
    for (const QString& table : std::as_const(tables)) {
        const QList<Row>& b = before[table];
        const QList<Row>& a = after[table];
        const QStringList& columns = ColumnsOf(table);
        auto compare = [&](const Row& was, const Row& now) {
            for (qsizetype i = 0; i < columns.size(); ++i)
                if (ValueText(was.value(i)) != ValueText(now.value(i)))
                    note(ColumnLabel(table, columns.at(i)));
        };
        // When exactly one row exists on each side across all of a table's changes, they are
        // compared column by column. This holds even when the before and after rows come from
        // different changes, as when a key was renamed.
        if (b.size() == 1 && a.size() == 1) {
            compare(b.at(0), a.at(0));
            continue;
        }
        // Several rows (an import): each change's own row compared, rows
        // that came or went named by their table.
        for (const Change& c : entry.changes) {
            if (TableOf(c.subject) != table)
                continue;
            if (c.before.size() == 1 && c.after.size() == 1)
                compare(c.before.at(0), c.after.at(0));
            else if (!SameRows(c.before, c.after))
                note(TableLabel(table));
        }
    }
    return changed;
}

QString TimeText(const QDateTime& utc)
{
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Fixed-width UTC text with milliseconds, so sorting the text sorts by time.
QString StoredTime(const QDateTime& utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// Text is tried with milliseconds first and then without, so both stored forms read back.
QDateTime FromStoredTime(const QString& text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    return t.toUTC();
}

// The bracketed part is left out only when both the OS user and the host are empty. An empty
// database user shows as "-", so an empty database user with OS user a on host h gives "-（a@h）".
QString OperatorText(const Entry& entry)
{
    const QString who = entry.osUser.isEmpty() && entry.host.isEmpty()
                            ? QString()
                            : QStringLiteral("（%1@%2）").arg(entry.osUser, entry.host);
    return (entry.dbUser.isEmpty() ? QStringLiteral("-") : entry.dbUser) + who;
}

} // namespace Journal
