#pragma once

#include <QStringList>

#include <functional>

// Where a list load hands its rows, one at a time, in the database's order.
using RowSink = std::function<void(const QStringList& row)>;
