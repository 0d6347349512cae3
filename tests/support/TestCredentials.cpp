#include "TestCredentials.h"

#include <QByteArray>
#include <QString>

namespace TestCredentials {

bool keyringExpected()
{
    return qEnvironmentVariable("TOLVANE_TEST_KEYRING") == QLatin1String("1");
}

void isolate()
{
    if (keyringExpected())
        return;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tolvane-test-no-session-bus");
    // Without these the D-Bus library could still find or start a session bus.
    qunsetenv("DISPLAY");
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace TestCredentials
