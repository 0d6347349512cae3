#pragma once

#include <QString>
#include <QStringList>

#include <array>

// Fixed texts of the stored codes; a code is the index into its table.
extern const std::array<QString, 5> g_strCommType; // VehicleInfo.CommType
extern const std::array<QString, 7> g_strUserLevel; // UserInfo.Userlevel, as the lists show it
extern const std::array<QString, 4> g_strTelState;  // VehicleInfo.TelState

// An account level has three sets of names, kept here side by side because
// each is what its users have always seen: the lists show g_strUserLevel
// (seven names), the account editor offers its own eight (" 管理员 " with
// its blanks, "网上查车", "手机查车"), and the account export writes a third
// set ("车队管理 ", "临时帐号", " 手机查车"). Unifying them would change what
// operators read and what the export files hold.

// The editor's own eight level names, in code order.
QStringList AccountEditorLevels();

// The level name the account export writes for a stored USERLEVEL text:
// "车队管理 " keeps its trailing blank, " 手机查车" its leading one;
// numbers outside 1..7 write an empty field.
QString ExportLevelName(const QString& levelText);

// Look-ups that never read past a table: a code outside it gives the empty text.
QString CommTypeText(int code);
QString UserLevelText(int code);
QString TelStateText(int code);

template <std::size_t N>
QString CodeText(const std::array<QString, N>& table, int code)
{
    if (code < 0 || static_cast<std::size_t>(code) >= N)
        return QString();
    return table[static_cast<std::size_t>(code)];
}
