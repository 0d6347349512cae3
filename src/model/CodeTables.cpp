#include "CodeTables.h"

#include "db/VariantText.h"

const std::array<QString, 5> g_strCommType = {
    QStringLiteral("GSM"),   QStringLiteral("GPRS"),    QStringLiteral("CDMA 1X"),
    QStringLiteral("WCDMA"), QStringLiteral("TD-CDMA"),
};

const std::array<QString, 7> g_strUserLevel = {
    QStringLiteral("网管用户"), QStringLiteral("普通用户"), QStringLiteral("车队调度员"),
    QStringLiteral("车队管理"), QStringLiteral("管理员"),   QStringLiteral("临时用户"),
    QStringLiteral("网上用户"),
};

const std::array<QString, 4> g_strTelState = {
    QStringLiteral("无限制"),
    QStringLiteral("可拔打"),
    QStringLiteral("可接听"),
    QStringLiteral("可接打设定的电话"),
};

QString CommTypeText(int code)
{
    return CodeText(g_strCommType, code);
}

QString UserLevelText(int code)
{
    return CodeText(g_strUserLevel, code);
}

QString TelStateText(int code)
{
    return CodeText(g_strTelState, code);
}

QStringList AccountEditorLevels()
{
    return {QStringLiteral("网管用户"), QStringLiteral("普通用户"), QStringLiteral("车队调度员"),
            QStringLiteral("车队管理"), QStringLiteral(" 管理员 "),  QStringLiteral("网上查车"),
            QStringLiteral("临时用户"), QStringLiteral("手机查车")};
}

QString ExportLevelName(const QString& levelText)
{
    switch (LeadingInt(levelText)) {
    case 1: return QStringLiteral("普通用户");
    case 2: return QStringLiteral("车队调度员");
    case 3: return QStringLiteral("车队管理 ");
    case 4: return QStringLiteral("管理员");
    case 5: return QStringLiteral("网上查车");
    case 6: return QStringLiteral("临时帐号");
    case 7: return QStringLiteral(" 手机查车");
    default: return QString();
    }
}
