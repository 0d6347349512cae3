/*
 * Runs each modal dialog through the installed handler when one is set, otherwise through its own
 * exec().
 */
#include "ModalDialogs.h"

#include <QDialog>

namespace {
ModalDialogs::Handler& handler()
{
    static ModalDialogs::Handler h;
    return h;
}
} // namespace

int ModalDialogs::Run(QDialog& dialog)
{
    if (handler())
        return handler()(dialog);
    return dialog.exec();
}

void ModalDialogs::SetHandler(Handler h)
{
    handler() = std::move(h);
}
