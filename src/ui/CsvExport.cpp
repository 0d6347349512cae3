#include "CsvExport.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/SafeFileWriter.h"
#include "db/VariantText.h"
#include "model/Statements.h"

#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QList<ExportDefinition>& definitions()
{
    static const QList<ExportDefinition> all = {
        {ExportKind::Accounts, "accounts", Sql::kSelectUsersForExport,
         QStringLiteral("用户ID,所属公司,级别"),
         {{"USERID", nullptr}, {"COMPANYNAME", nullptr}, {"USERLEVEL", &ExportLevelName}}},
        {ExportKind::Vehicles, "vehicles", Sql::kSelectVehiclesForExport,
         QStringLiteral("车机卡号,车牌号,车辆编号,机器号,厂商"),
         {{"SIMID", nullptr}, {"LICENSEPLATE", nullptr}, {"VEHICLENUBER", nullptr}, {"GPSID", nullptr},
          {"MANUFACTURERNAME", nullptr}}},
        {ExportKind::Assignments, "assignments", Sql::kSelectAssignmentsForExport,
         QStringLiteral("用户名,车机卡号,车牌号,车辆编号,机器号"),
         {{"userid", nullptr}, {"SIMID", nullptr}, {"LICENSEPLATE", nullptr}, {"VEHICLENUBER", nullptr},
          {"GPSID", nullptr}}},
    };
    return all;
}

// Encodes `text` onto the end of `out`.
void appendEncoded(QStringEncoder& encoder, QStringView text, QByteArray& out)
{
    const qsizetype start = out.size();
    out.resize(start + encoder.requiredSpace(text.size()));
    char* end = encoder.appendToBuffer(out.data() + start, text);
    out.resize(end - out.data());
}

// A field a spreadsheet would split or cut goes between double quotes with
// its quotes doubled; every other field stays byte for byte as it is.
void appendField(QString& line, const QString& field)
{
    const bool quote = std::any_of(field.begin(), field.end(), [](QChar c) {
        return c == u',' || c == u'"' || c == u'\r' || c == u'\n';
    });
    if (!quote) {
        line += field;
        return;
    }
    line += QLatin1Char('"');
    for (const QChar c : field) {
        if (c == QLatin1Char('"'))
            line += QLatin1Char('"');
        line += c;
    }
    line += QLatin1Char('"');
}

// Turns rows into GB18030 lines and writes them on a thread of its own, so
// the database walk never waits on the encoder or the disk. Rows come in
// batches of fields, a row's fields in column order; at most a few batches
// wait, so memory does not grow with the rows.
class LineWriter
{
public:
    LineWriter(SafeFileWriter& file, const ExportDefinition& def)
        : m_file(file)
        , m_def(def)
        , m_encoder("GB18030")
        , m_thread([this] { run(); })
    {
    }
    ~LineWriter() { stop(); }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Hands over a batch; false once a write has failed.
    bool put(std::vector<QString>&& fields)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < MaxWaiting || m_failed; });
        if (m_failed)
            return false;
        m_queue.push_back(std::move(fields));
        m_changed.notify_all();
        return true;
    }

    // Writes what is still waiting and ends the thread; false if any write failed.
    bool finish()
    {
        stop();
        return !m_failed;
    }

    // Ends the thread without writing what still waits.
    void abandon()
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.clear();
        }
        stop();
    }

private:
    static constexpr size_t MaxWaiting = 4;
    // Lines gather as text and are encoded many at a time: the encoder's
    // cost per call would otherwise be paid once per row.
    static constexpr qsizetype EncodeChunk = 16 * 1024;
    static constexpr qsizetype WriteChunk = 64 * 1024;

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
            m_changed.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

    void run()
    {
        QString text = m_def.header + QLatin1String("\r\n");
        text.reserve(EncodeChunk + 1024);
        QByteArray bytes;
        bytes.reserve(WriteChunk + 2 * EncodeChunk + 1024);
        const qsizetype columns = m_def.columns.size();
        bool ok = true;
        for (;;) {
            std::vector<QString> fields;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_ending; });
                if (m_queue.empty())
                    break;
                fields = std::move(m_queue.front());
                m_queue.pop_front();
                m_changed.notify_all();
            }
            for (size_t at = 0; at < fields.size(); at += size_t(columns)) {
                for (qsizetype i = 0; i < columns; ++i) {
                    const ExportColumn& column = m_def.columns.at(i);
                    const QString& field = fields[at + size_t(i)];
                    if (i > 0)
                        text += QLatin1Char(',');
                    appendField(text, column.map ? column.map(field) : field);
                }
                text += QLatin1String("\r\n");
                if (text.size() >= EncodeChunk) {
                    appendEncoded(m_encoder, text, bytes);
                    text.resize(0); // keeps its room for the next lines
                }
            }
            // Written in pieces the size of a disk block or so, not row by row.
            if (bytes.size() >= WriteChunk) {
                ok = m_file.write(bytes);
                bytes.resize(0);
                if (!ok)
                    break;
            }
        }
        if (ok) {
            appendEncoded(m_encoder, text, bytes);
            ok = m_file.write(bytes);
        }
        if (!ok) {
            std::lock_guard lock(m_mutex);
            m_failed = true;
            m_queue.clear();
            m_changed.notify_all();
        }
    }

    SafeFileWriter& m_file;
    const ExportDefinition& m_def;
    QStringEncoder m_encoder;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<QString>> m_queue;
    bool m_ending = false;
    bool m_failed = false;
    std::thread m_thread; // last: it starts once everything above is ready
};

ExportResult fileError(const QString& path, int osError)
{
    ExportResult r;
    r.status = ExportResult::FileError;
    r.error = ExportFileErrorText(path, osError);
    return r;
}

} // namespace

const ExportDefinition& ExportDefinitionOf(ExportKind kind)
{
    for (const ExportDefinition& d : definitions())
        if (d.kind == kind)
            return d;
    return definitions().first();
}

bool ExportKindFromName(const QString& name, ExportKind* kind)
{
    for (const ExportDefinition& d : definitions()) {
        if (name == QLatin1String(d.name)) {
            if (kind)
                *kind = d.kind;
            return true;
        }
    }
    return false;
}

QStringList ExportKindNames()
{
    QStringList names;
    for (const ExportDefinition& d : definitions())
        names << QLatin1String(d.name);
    return names;
}

QString ExportDoneMessage()
{
    return QStringLiteral("完成导出");
}

QString ExportFileErrorText(const QString& path, int osError)
{
    const QString badPath = QStringLiteral("%1 中包含无效的路径。");
    const QString denied = QStringLiteral("对 %1 的存取被拒绝。");
    if (path.isEmpty())
        return badPath.arg(QStringLiteral("未命名文件"));

    // Qt's own refusals (a folder, a read-only file) leave errno as it was,
    // so what is on disk speaks first.
    const QFileInfo target(path);
    const QFileInfo folder(target.absolutePath());
    if (target.isDir())
        return denied.arg(path);
    if (!folder.isDir())
        return badPath.arg(path);
    // An existing writable file in a closed folder is written in place, so
    // its own errors count there.
    if (target.exists() ? !target.isWritable() : !folder.isWritable())
        return denied.arg(path);

    switch (osError) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("访问 %1 时磁盘已满。").arg(path);
    case EIO:
        return QStringLiteral("访问 %1 时报告了硬件输入/输出错误。").arg(path);
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
        return badPath.arg(path);
    case EACCES:
    case EPERM:
    case EROFS:
        return denied.arg(path);
    default:
        return QStringLiteral("访问 %1 时发生意外错误。").arg(path);
    }
}

ExportResult ExportToCsv(ExportKind kind, const QString& path, const ExportProgress& progress, int progressStep)
{
    const ExportDefinition& def = ExportDefinitionOf(kind);
    ExportResult result;

    CDbRecordset rs;
    if (!rs.Open(QString::fromLatin1(def.query))) {
        result.status = ExportResult::QueryFailed;
        result.error = QStringLiteral("无法从数据库读取要导出的数据，没有写入文件。");
        return result;
    }

    if (path.isEmpty())
        return fileError(path, 0);
    SafeFileWriter file(path);
    // In a folder the user may not create files in, an existing file they
    // may write is written in place (rows then reach it as they come).
    file.setDirectWriteFallback(true);
    if (!file.open())
        return fileError(path, file.osError());
    // Written in place (see setDirectWriteFallback): a failure leaves part of it.
    const bool inPlace = !QFileInfo(QFileInfo(path).absolutePath()).isWritable();

    // Column positions once per export, not once per field.
    std::vector<int> positions;
    positions.reserve(size_t(def.columns.size()));
    for (const ExportColumn& column : def.columns)
        positions.push_back(rs.ColumnIndex(QString::fromLatin1(column.field)));

    constexpr size_t BatchRows = 1024;
    const size_t batchFields = BatchRows * positions.size();
    std::vector<QString> batch;
    batch.reserve(batchFields);
    LineWriter writer(file, def);
    const auto writeFailed = [&] {
        writer.abandon();
        return fileError(path, file.osError());
    };

    for (; !rs.IsEOF(); rs.MoveNext()) {
        for (const int position : positions)
            batch.push_back(rs.TextAt(position));
        ++result.rows;
        if (batch.size() >= batchFields) {
            if (!writer.put(std::move(batch)))
                return writeFailed();
            batch = {};
            batch.reserve(batchFields);
        }
        if (progress && progressStep > 0 && result.rows % progressStep == 0 && !progress(result.rows)) {
            writer.abandon();
            file.cancel();
            result.status = ExportResult::Cancelled;
            return result;
        }
    }

    // A walk also ends early when the connection is closed under it; only a
    // recordset still open at its end has delivered every row.
    if (rs.Failed() || !rs.IsOpen()) {
        writer.abandon();
        // Half a table under the old file's name would pass for the whole.
        file.cancel();
        result.status = ExportResult::WalkFailed;
        result.error = (inPlace ? QStringLiteral("读取数据库时中断，导出未完成，%1 只写入了一部分。")
                                : QStringLiteral("读取数据库时中断，导出未完成，%1 未改动。"))
                           .arg(path);
        return result;
    }

    if (!batch.empty() && !writer.put(std::move(batch)))
        return writeFailed();
    if (!writer.finish())
        return fileError(path, file.osError());
    // Every byte checked on its way to the disk before the old file goes.
    if (!file.commit())
        return fileError(path, file.osError());
    return result;
}
