#pragma once

#include <functional>

class QDialog;

// Every modal dialog that one window opens from another runs through here.
// Tests put in a handler that plays the user on the real dialog (its
// widgets, its buttons) and returns its result, so no modal loop ever waits.
namespace ModalDialogs {

using Handler = std::function<int(QDialog& dialog)>;

// The dialog's result: exec(), or what the handler returned.
int Run(QDialog& dialog);

// Installs a handler (an empty one restores exec()).
void SetHandler(Handler handler);

} // namespace ModalDialogs
