// The properties of the serial control that the serial link uses. CMSComm is the real control;
// tests may put a fake in its place. Every operation may throw CommError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Values of CommEvent.
enum CommEventCode : int16_t {
    kComEvReceive = 2,  // bytes are waiting in the receive buffer
    kComEvCD = 5,       // carrier detect changed; raised when the device went away
};

class CommControl {
public:
    virtual ~CommControl() = default;

    virtual void SetCommPort(int16_t port) = 0;  // 1 for COM1 and so on
    virtual int16_t GetCommPort() const = 0;
    virtual void SetSettings(const std::string& settings) = 0;  // e.g. "9600,n,8,1 "
    virtual bool GetPortOpen() const = 0;
    virtual void SetPortOpen(bool open) = 0;
    virtual void SetInputMode(int32_t mode) = 0;  // 1: Input gives bytes
    virtual void SetRThreshold(int16_t bytes) = 0;
    virtual void SetInputLen(int16_t bytes) = 0;  // 0: Input gives everything waiting
    virtual std::vector<uint8_t> GetInput() = 0;
    virtual void SetOutput(const std::vector<uint8_t>& bytes) = 0;
    virtual int16_t GetCommEvent() const = 0;
};
