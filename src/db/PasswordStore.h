#pragma once

#include <QString>

// The operating system's credential store (Secret Service, Windows Credential
// Manager, macOS Keychain) through QtKeychain. Each call waits for its answer
// in a local event loop that holds back keyboard and mouse input, so callers
// get a plain result; a store that does not answer within the timeout counts
// as unavailable. Without a reachable store (no session bus, no keyring
// daemon) every call answers Unavailable at once.
namespace PasswordStore {

enum Status {
    Ok,
    NotFound,   // the store answered, and holds nothing under that key
    Unavailable // no store, no answer in time, or the store refused
};

// Secrets are kept under this service name, one entry per login.
QString ServiceName();

// The entry of one database login: the user and the server value, with '%'
// and '@' of the user escaped so that no two logins share an entry.
QString KeyFor(const QString& server, const QString& user);

Status Write(const QString& key, const QString& password, QString* error = nullptr);
Status Read(const QString& key, QString* password, QString* error = nullptr);
// Ok also when there was nothing to remove.
Status Remove(const QString& key, QString* error = nullptr);

// How long one call may wait for the store, in milliseconds. Long enough for
// the user to answer an unlock prompt of the store.
int Timeout();
void SetTimeout(int milliseconds);

} // namespace PasswordStore
