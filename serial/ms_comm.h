// Our serial control: the properties the program uses, over Qt SerialPort. Received bytes and
// other events raise OnComm on the event loop's thread; errors are thrown as CommError.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <string>
#include <vector>

#include "serial/comm_control.h"
#include "serial/line_settings.h"
#include "serial/port_resolver.h"

class CMSComm : public QObject, public CommControl {
    Q_OBJECT
public:
    // `resolver` says which device each CommPort value stands for; without one, none stands for any.
    explicit CMSComm(PortResolver resolver = {}, QObject* parent = nullptr);
    ~CMSComm() override;

    void SetCommPort(int16_t port) override;
    int16_t GetCommPort() const override;
    void SetSettings(const std::string& settings) override;
    bool GetPortOpen() const override;
    void SetPortOpen(bool open) override;
    void SetInputMode(int32_t mode) override;
    void SetRThreshold(int16_t bytes) override;
    void SetInputLen(int16_t bytes) override;
    std::vector<uint8_t> GetInput() override;
    void SetOutput(const std::vector<uint8_t>& bytes) override;
    int16_t GetCommEvent() const override;

    // What COM`port` stands for now; the open port, what it was opened on.
    PortDevice ResolvePort(int port) const;
    // Its device ("" when there is none).
    std::string DeviceForPort(int port) const { return ResolvePort(port).path; }

    // Bytes received and not yet taken through Input.
    int InBufferCount() const;
    // Drops what the open port has received and not yet handed over, the system's buffer included.
    // Opening the port does it too.
    void DiscardInput();

    // The device held while the port is open ("" when closed), symlinks resolved.
    std::string OpenDevice() const { return openDevice_; }

signals:
    void OnComm();

private:
    void OnReadyRead();
    void OnPortError(QSerialPort::SerialPortError error);
    void CloseAfterDeviceLoss(unsigned opening);
    void RaiseReceiveIfNewBytes();
    void ClosePort();
    [[noreturn]] void ThrowOpenFailure(const PortDevice& where, const std::string& device);
    void ApplyLineSettings();
    // How messages name the open port.
    std::string OpenLabel() const;

    PortResolver resolver_;
    int16_t commPort_ = 1;
    LineSettings line_;
    int32_t inputMode_ = 0;
    int16_t rThreshold_ = 0;
    int16_t inputLen_ = 0;
    int16_t commEvent_ = 0;

    QSerialPort port_;
    PortDevice openPort_;  // what COM`commPort_` stood for when the port was opened
    std::string openDevice_;
    unsigned openings_ = 0;             // counts successful opens
    bool lossPending_ = false;          // a close after device loss is queued
    bool lowLatencyRequested_ = false;  // this opening turned the driver's low latency on
    bool inReceiveEvent_ = false;       // OnComm for received bytes is being handled
    bool inputTakenInEvent_ = false;    // that handler took Input
};
