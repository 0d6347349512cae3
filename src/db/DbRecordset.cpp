#include "DbRecordset.h"

#include "DbConnection.h"
#include "VariantText.h"
#include "ui/MessageBox.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

CDbRecordset::CDbRecordset() = default;

CDbRecordset::~CDbRecordset()
{
    Close();
}

QString CDbRecordset::DisconnectedMessage()
{
    return QStringLiteral("数据库可能已经断开,\r\n请重新连接、然后重试.");
}

bool CDbRecordset::Open(const QString& selectText, const QVariantList& values)
{
    if (IsOpen())
        Close();
    m_query.reset();
    m_columns.clear();
    m_atEnd = true;
    m_failed = false;

    if (!m_connection || !m_connection->IsOpen())
        return false;

    auto query = std::make_unique<QSqlQuery>(m_connection->Database());
    query->setForwardOnly(true);
    bool ok;
    if (values.isEmpty()) {
        ok = query->exec(selectText);
    } else {
        ok = query->prepare(selectText);
        for (const QVariant& v : values)
            query->addBindValue(v);
        ok = ok && query->exec();
    }
    if (!ok || !query->isSelect())
        return false;

    const QSqlRecord record = query->record();
    for (int i = 0; i < record.count(); ++i) {
        const QString key = record.fieldName(i).toUpper();
        if (!m_columns.contains(key))
            m_columns.insert(key, i);
    }
    m_query = std::move(query);

    if (m_query->next()) {
        m_atEnd = false;
    } else if (m_query->lastError().isValid()) {
        fail();
        return false;
    }
    return true;
}

int CDbRecordset::GetState() const
{
    return IsOpen() ? 1 : 0;
}

bool CDbRecordset::IsOpen() const
{
    return m_query && m_query->isActive() && !m_failed && m_connection && m_connection->IsOpen();
}

bool CDbRecordset::IsEOF() const
{
    return !IsOpen() || m_atEnd;
}

bool CDbRecordset::MoveNext()
{
    if (!IsOpen() || m_atEnd)
        return false;
    if (m_query->next())
        return true;
    m_atEnd = true;
    if (m_query->lastError().isValid()) {
        // The rest of the rows cannot be had: end the walk and say so, rather
        // than show a short list as if it were whole.
        fail();
        MessageBox::showNotice(nullptr, DisconnectedMessage());
        return false;
    }
    return true;
}

int CDbRecordset::columnIndex(const QString& columnName) const
{
    return m_columns.value(columnName.toUpper(), -1);
}

bool CDbRecordset::GetFieldText(const QString& columnName, QString& text)
{
    if (!IsOpen()) {
        MessageBox::showNotice(nullptr, DisconnectedMessage());
        return false;
    }
    if (m_atEnd)
        return false;
    const int index = columnIndex(columnName);
    if (index < 0)
        return false;
    text = VariantToText(m_query->value(index));
    return true;
}

bool CDbRecordset::GetFieldInt(const QString& columnName, int& value)
{
    const int index = IsOpen() && !m_atEnd ? columnIndex(columnName) : -1;
    if (index < 0) {
        value = 0;
        return false;
    }
    value = VariantToInt(m_query->value(index));
    return true;
}

void CDbRecordset::Close()
{
    if (m_query) {
        m_query->finish();
        m_query.reset();
    }
    m_atEnd = true;
}

void CDbRecordset::fail()
{
    m_failed = true;
    m_atEnd = true;
    if (m_query)
        m_query->finish();
}
