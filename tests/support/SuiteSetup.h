#pragma once

#include "TestDatabases.h"

#include <memory>

// The start and end of each test in the suites that run on several backends.
namespace SuiteSetup {

// Records message boxes instead of showing them, and makes a fresh scratch
// database on the backend of the current row of initTestCase_data().
std::unique_ptr<TestDb::Scratch> recordedScratch();

// recordedScratch() with theConnection open on it and `fixture` written
// through its checker connection. `error` gets what failed first, and stays
// empty when all of it was done.
std::unique_ptr<TestDb::Scratch> connectedScratch(const QStringList& fixture, QString* error);

// The end of a test that began with connectedScratch(): no window handler any
// more, theConnection closed, the scratch database dropped; then as
// untakenMessages().
QStringList closeScratch(std::unique_ptr<TestDb::Scratch>& db);

// Shows message boxes again; the texts of those shown that no test took.
QStringList untakenMessages();

// As the program runs: theConnection belongs to the database thread (started
// once, before anything opens it) and a long wait shows the wait window.
// From then on Qt's warning that the connection was touched from another
// thread fails the test under way. Call from initTestCase(); end with
// leaveDatabaseThread() from cleanupTestCase().
void runOnDatabaseThread();
void leaveDatabaseThread();

} // namespace SuiteSetup
