#include "CodeTables.h"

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
