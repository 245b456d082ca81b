// The one error type of the station database: what failed, in words an operator can act on.
#pragma once

#include <stdexcept>
#include <string>

class StationError : public std::runtime_error {
public:
    explicit StationError(const std::string& description) : std::runtime_error(description) {}
};
