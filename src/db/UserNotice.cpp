#include "UserNotice.h"

#include <cstdio>

namespace {
UserNotice::Hook& hook()
{
    static UserNotice::Hook h;
    return h;
}
} // namespace

void UserNotice::SetHook(Hook h)
{
    hook() = std::move(h);
}

void UserNotice::Tell(const QString& text)
{
    if (hook()) {
        hook()(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
