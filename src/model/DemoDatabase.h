#pragma once

#include <QString>

// Creates a ready SQLite database at `path` with the service's tables and the
// demo data set. The file appears only when it is complete; an existing file
// is left alone and counts as a failure.
[[nodiscard]] bool CreateDemoDatabase(const QString& path, QString* error);
