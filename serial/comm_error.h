// The one error type of the serial control: a description an operator can act on.
#pragma once

#include <stdexcept>
#include <string>

class CommError : public std::runtime_error {
public:
    explicit CommError(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};
