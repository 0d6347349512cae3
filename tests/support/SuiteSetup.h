#pragma once

#include "TestDatabases.h"

#include <memory>

// The start and end of each test in the suites that run on several backends.
namespace SuiteSetup {

// Records message boxes instead of showing them, and makes a fresh scratch
// database on the backend of the current row of initTestCase_data().
std::unique_ptr<TestDb::Scratch> recordedScratch();

// Shows message boxes again; the texts of those shown that no test took.
QStringList untakenMessages();

} // namespace SuiteSetup
