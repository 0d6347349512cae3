#pragma once

#include <QHash>
#include <QString>

// The maker's name of manufacturer `id`, blanks around it removed; empty when
// there is no such manufacturer or the query fails.
[[nodiscard]] QString GetManufacturerName(int id);

// Whether a vehicle with this SIM number exists; false when the query fails.
[[nodiscard]] bool VehicleExists(const QString& simId);

// Every manufacturer's trimmed name by id, in one query, for list loads.
[[nodiscard]] QHash<int, QString> LoadManufacturerNames();
