// Our serial control: the properties the program uses, over Qt SerialPort. Received bytes and
// other events raise OnComm on the event loop's thread; errors are thrown as CommError.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <string>
#include <vector>

#include "serial/comm_control.h"

class CMSComm : public QObject, public CommControl {
    Q_OBJECT
public:
    // `settingsPath` is the settings file whose "Ports" section maps COM entries to devices.
    explicit CMSComm(std::string settingsPath = "IDCode.ini", QObject* parent = nullptr);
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

    // The device that COM`port` names now ("" when there is none), for tooltips.
    std::string DeviceForPort(int port) const;

signals:
    void OnComm();
};
