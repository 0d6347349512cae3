#pragma once

#include <QVariant>

#include <initializer_list>

// The pointer a Qt driver or result hands out as handle(), when its type is
// one of `typeNames`; null otherwise. A type can go by two names: Qt names it
// after the struct its library declares (pg_conn*), or after the typedef
// (PGconn*), and ODBC handles come as SQLHANDLE or void*.
template <typename T> T DriverHandle(const QVariant& handle, std::initializer_list<const char*> typeNames)
{
    if (!handle.isValid())
        return nullptr;
    for (const char* name : typeNames)
        if (qstrcmp(handle.typeName(), name) == 0)
            return *static_cast<const T*>(handle.constData());
    return nullptr;
}
