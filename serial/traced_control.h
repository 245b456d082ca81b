// The serial control with a tap on the line: everything passes through to the real control, and
// every chunk of bytes sent or taken in is handed to a tracer (--verbose) on the way.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "serial/comm_control.h"

class TracedControl : public CommControl {
public:
    enum class Direction { kSent, kReceived };
    using Tracer = std::function<void(Direction, const std::vector<uint8_t>&)>;

    // No tracer: nothing is traced.
    TracedControl(CommControl& control, Tracer tracer) : control_(control), tracer_(std::move(tracer)) {}
    void SetTracer(Tracer tracer) { tracer_ = std::move(tracer); }

    void SetCommPort(int16_t port) override { control_.SetCommPort(port); }
    int16_t GetCommPort() const override { return control_.GetCommPort(); }
    void SetSettings(const std::string& settings) override { control_.SetSettings(settings); }
    bool GetPortOpen() const override { return control_.GetPortOpen(); }
    void SetPortOpen(bool open) override { control_.SetPortOpen(open); }
    void SetInputMode(int32_t mode) override { control_.SetInputMode(mode); }
    void SetRThreshold(int16_t bytes) override { control_.SetRThreshold(bytes); }
    void SetInputLen(int16_t bytes) override { control_.SetInputLen(bytes); }
    int16_t GetCommEvent() const override { return control_.GetCommEvent(); }

    std::vector<uint8_t> GetInput() override {
        std::vector<uint8_t> bytes = control_.GetInput();
        if (tracer_ && !bytes.empty()) tracer_(Direction::kReceived, bytes);
        return bytes;
    }
    void SetOutput(const std::vector<uint8_t>& bytes) override {
        control_.SetOutput(bytes);  // traced once the port took them
        if (tracer_) tracer_(Direction::kSent, bytes);
    }

private:
    CommControl& control_;
    Tracer tracer_;
};
