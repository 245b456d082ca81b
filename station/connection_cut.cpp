#include "station/connection_cut.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#if defined(__linux__)
#include <dlfcn.h>
#include <sys/socket.h>
#endif

ConnectionCut CutOf(const QSqlDatabase& db) {
#if defined(__linux__)
    if (db.driverName() != QLatin1String("QPSQL") || !db.isOpen()) return {};
    const QVariant handle = db.driver()->handle();
    // The driver names the type as its header spells it: "PGconn*", or "pg_conn*" behind the typedef.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return {};
    void* const connection = *static_cast<void* const*>(handle.constData());
    // The driver's client library, as loaded with it; it is not linked here, so nothing is needed
    // at build time, and a driver built without it simply has no cut.
    void* const library = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
    if (!library) return {};
    using SocketOf = int (*)(const void*);
    const auto socketOf = reinterpret_cast<SocketOf>(dlsym(library, "PQsocket"));
    const int socket = socketOf ? socketOf(connection) : -1;
    dlclose(library);
    if (socket < 0) return {};
    return [socket] { ::shutdown(socket, SHUT_RDWR); };
#else
    (void)db;
    return {};
#endif
}
