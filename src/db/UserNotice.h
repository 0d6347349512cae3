#pragma once

#include <QString>

#include <functional>

// How the database layer tells the user something (the disconnect notice)
// without knowing any window: the user interface installs a hook that shows
// it; without one, the text is a line on standard error.
namespace UserNotice {

using Hook = std::function<void(const QString& text)>;

// Installs `hook` (an empty one restores the standard error line).
void SetHook(Hook hook);

// Tells `text` through the hook.
void Tell(const QString& text);

} // namespace UserNotice
