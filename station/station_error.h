// The one error type of the station database: what failed, in words an operator can act on.
#pragma once

#include <stdexcept>
#include <string>

class StationError : public std::runtime_error {
public:
    // `refused`: the database turned down the statement on its merits (a constraint, a value it
    // cannot take), so the same statement fails again however often it is tried; otherwise the
    // database, its connection or a lock failed, and a later try may pass.
    explicit StationError(const std::string& description, bool refused = false)
        : std::runtime_error(description), refused_(refused) {}

    bool refused() const { return refused_; }

private:
    bool refused_;
};
