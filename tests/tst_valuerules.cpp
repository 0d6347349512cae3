// The rules that turn driver values into text and integers, the date text,
// and the code tables.
#include "db/VariantText.h"
#include "model/CodeTables.h"
#include "model/DateText.h"

#include <QDateTime>
#include <QTest>

class TestValueRules : public QObject
{
    Q_OBJECT

private slots:
    void valueRules_data();
    void valueRules();
    void leadingInt_data();
    void leadingInt();
    void trimBlanks();
    void dateText();
    void parseDateTime_data();
    void parseDateTime();
    void codeTables();
};

void TestValueRules::valueRules_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("integer");

    QTest::newRow("invalid") << QVariant() << "" << 0;
    QTest::newRow("null int") << QVariant(QMetaType::fromType<int>()) << "" << 0;
    QTest::newRow("null text") << QVariant(QMetaType::fromType<QString>()) << "" << 0;
    QTest::newRow("bool true") << QVariant(true) << "TRUE" << -1;
    QTest::newRow("bool false") << QVariant(false) << "FALSE" << 0;
    QTest::newRow("int16 -5") << QVariant::fromValue<short>(-5) << "-5" << -5;
    QTest::newRow("uint16 40000") << QVariant::fromValue<ushort>(40000) << "40000" << 40000 - 65536;
    QTest::newRow("int32") << QVariant(-123456) << "-123456" << -123456;
    QTest::newRow("uint32 big") << QVariant(4294967295u) << "-1" << -1;
    QTest::newRow("uchar 200") << QVariant::fromValue<uchar>(200) << "200" << 200;
    QTest::newRow("schar -1") << QVariant::fromValue<signed char>(-1) << "255" << 255;
    // Qt drivers deliver every integer column as 64 bits: read its value.
    QTest::newRow("int64 small") << QVariant(qint64(42)) << "42" << 42;
    QTest::newRow("int64 negative") << QVariant(qint64(-7)) << "-7" << -7;
    QTest::newRow("int64 mobile") << QVariant(qint64(13812345678)) << "13812345678" << 0;
    QTest::newRow("uint64 big") << QVariant(quint64(18446744073709551615ull)) << "18446744073709551615" << 0;
    QTest::newRow("float 1.5") << QVariant(1.5f) << "1.5000" << 2;
    QTest::newRow("double 0.1") << QVariant(0.1) << "0.10000000" << 0;
    QTest::newRow("decimal 7") << QVariant(7.0) << "7.00000000" << 7;
    QTest::newRow("double 2.5") << QVariant(2.5) << "2.50000000" << 3;
    QTest::newRow("double 2.4") << QVariant(2.4) << "2.40000000" << 2;
    QTest::newRow("double -2.5") << QVariant(-2.5) << "-2.50000000" << -2;
    QTest::newRow("double -2.7") << QVariant(-2.7) << "-2.70000000" << -2;
    QTest::newRow("double huge") << QVariant(1e20) << "100000000000000000000.00000000" << 0;
    QTest::newRow("date") << QVariant(QDateTime(QDate(2012, 7, 26), QTime(9, 5)))
                          << "2012-07-26 09:05:00" << 0;
    QTest::newRow("invalid date") << QVariant(QDateTime()) << "" << 0;
    QTest::newRow("day only") << QVariant(QDate(2012, 7, 26)) << "2012-07-26 00:00:00" << 0;
    QTest::newRow("text") << QVariant(QStringLiteral("上海 O'Brien")) << "上海 O'Brien" << 0;
    QTest::newRow("text number") << QVariant(QStringLiteral("  -42abc")) << "  -42abc" << -42;
    QTest::newRow("text no digits") << QVariant(QStringLiteral("abc")) << "abc" << 0;
    QTest::newRow("bytes") << QVariant(QByteArray("\x01\x02", 2)) << "[BLOB]" << 0;
    QTest::newRow("other kind") << QVariant(QStringList{QStringLiteral("a")}) << "UN_KNOW" << 0;
}

void TestValueRules::valueRules()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QFETCH(int, integer);
    QCOMPARE(VariantToText(value), text);
    QCOMPARE(VariantToInt(value), integer);
}

void TestValueRules::leadingInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("blanks and sign") << " \t+17x" << 17;
    QTest::newRow("minus") << "-0009" << -9;
    QTest::newRow("sign alone") << "-" << 0;
    QTest::newRow("inner blank") << "1 2" << 1;
    QTest::newRow("saturates high") << "99999999999999999999" << 2147483647;
    QTest::newRow("saturates low") << "-99999999999999999999" << int(-2147483647 - 1);
    QTest::newRow("min exactly") << "-2147483648" << int(-2147483647 - 1);
    QTest::newRow("full-width digits are not digits") << "１２" << 0;
}

void TestValueRules::leadingInt()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(LeadingInt(text), value);
}

void TestValueRules::trimBlanks()
{
    QCOMPARE(TrimBlanks(QStringLiteral("  北京北斗星通 \t\r\n")), QStringLiteral("北京北斗星通"));
    QCOMPARE(TrimBlanks(QStringLiteral("   ")), QString());
    // The ideographic space is a character of the name, not a blank.
    QCOMPARE(TrimBlanks(QStringLiteral("\u3000名\u3000 ")), QStringLiteral("\u3000名\u3000"));
}

void TestValueRules::dateText()
{
    const QDateTime t(QDate(2012, 7, 26), QTime(9, 5));
    QCOMPARE(FormatDateTime(t), QStringLiteral("2012-07-26 09:05:00"));
    QCOMPARE(FormatDateTime(t).size(), 19);
    QCOMPARE(ParseDateTime(FormatDateTime(t)), t);
}

void TestValueRules::parseDateTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime invalid;
    QTest::newRow("full") << "2031-02-22 03:54:46" << QDateTime(QDate(2031, 2, 22), QTime(3, 54, 46));
    QTest::newRow("date only") << "2012-07-26" << QDateTime(QDate(2012, 7, 26), QTime(0, 0));
    QTest::newRow("other separators") << "2012/07/26T09.05.01" << QDateTime(QDate(2012, 7, 26), QTime(9, 5, 1));
    QTest::newRow("empty") << "" << invalid;
    QTest::newRow("blanks") << "                   " << invalid;
    QTest::newRow("garbage") << "not a date at all!!" << invalid;
    QTest::newRow("30 February") << "2012-02-30 00:00:00" << invalid;
    QTest::newRow("hour 25") << "2012-02-01 25:00:00" << invalid;
    QTest::newRow("chinese") << "二〇一二年七月二十六日" << invalid;
}

void TestValueRules::parseDateTime()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QCOMPARE(ParseDateTime(text), expected);
}

void TestValueRules::codeTables()
{
    QCOMPARE(CommTypeText(0), QStringLiteral("GSM"));
    QCOMPARE(CommTypeText(4), QStringLiteral("TD-CDMA"));
    QCOMPARE(UserLevelText(0), QStringLiteral("网管用户"));
    QCOMPARE(UserLevelText(6), QStringLiteral("网上用户"));
    QCOMPARE(TelStateText(3), QStringLiteral("可接打设定的电话"));
    // Codes outside a table never read past it.
    for (int code : {-1, 5, 7, 8, 1000, int(-2147483647 - 1), 2147483647}) {
        QCOMPARE(CommTypeText(code), QString());
        if (code >= 7 || code < 0)
            QCOMPARE(UserLevelText(code), QString());
        if (code >= 4 || code < 0)
            QCOMPARE(TelStateText(code), QString());
    }
}

QTEST_GUILESS_MAIN(TestValueRules)
#include "tst_valuerules.moc"
