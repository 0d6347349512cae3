#pragma once

#include <QString>

#include <array>

// Fixed texts of the stored codes; a code is the index into its table.
extern const std::array<QString, 5> g_strCommType; // VehicleInfo.CommType
extern const std::array<QString, 7> g_strUserLevel; // UserInfo.Userlevel, as the lists show it
extern const std::array<QString, 4> g_strTelState;  // VehicleInfo.TelState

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
