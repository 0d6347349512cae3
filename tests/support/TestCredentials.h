#pragma once

// The credential store as the tests see it. Tests never reach the store of
// the person running them: unless tests/with-keyring.sh started them inside a
// private D-Bus session with a keyring of its own (it sets
// TOLVANE_TEST_KEYRING=1), the session bus is pointed at nothing, which is
// also how "no credential store" is tested.
namespace TestCredentials {

// Call before the first credential-store call (initTestCase).
void isolate();

// Whether this run has a private keyring, and must find it working.
bool keyringExpected();

} // namespace TestCredentials
