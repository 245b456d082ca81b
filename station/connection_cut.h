// Ending, from another thread, a call that waits on a database server that does not answer. A
// server stopped outright (SIGSTOP, a frozen machine) enforces no statement timeout, and a call to
// it would wait for as long as the socket stays open; cutting the socket makes the call fail at once
// with the client library's "server closed the connection", so the thread that made it can end.
#pragma once

#include <functional>

class QSqlDatabase;

// Safe to call from any thread, any number of times, while the connection is open.
using ConnectionCut = std::function<void()>;

// For an open PostgreSQL connection, the cut of its socket; empty for SQLite (whose calls end at
// their busy timeout) and where the client library cannot be reached.
ConnectionCut CutOf(const QSqlDatabase& db);
