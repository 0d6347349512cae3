#pragma once

#include <QString>

// The skin: "XPCorona.ssk" beside the executable, a Qt style sheet. Any
// failure (no file, unreadable) leaves the program's default look.
QString SkinFileName();
bool ApplySkin(const QString& folder);
