#pragma once

// Menu command numbers; they name the commands in the code and in tests.
enum Command {
    ID_LOGIN = 32771,
    ID_LOGOUT = 32772,
    ID_EXIT = 32773,
    ID_ACCOUNTS = 32774,
    ID_VEHICLES = 32775,
    ID_MANUFACTURERS = 32776,
    ID_ASSIGNMENT = 32777,
    ID_EQUIPMENT_INIT = 32778,
    ID_VEHICLE_LINES = 32779,
    ID_LINE_STATIONS = 32782,
    ID_JOURNAL = 32783,
    ID_APP_ABOUT = 57664,
};

// Whether a command may only be chosen while connected.
inline bool NeedsConnection(int command)
{
    return command == ID_LOGOUT || command == ID_ACCOUNTS || command == ID_VEHICLES
           || command == ID_MANUFACTURERS || command == ID_ASSIGNMENT || command == ID_JOURNAL;
}
