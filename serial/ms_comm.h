// Our serial control: the properties the program uses, over Qt SerialPort. Received bytes and
// other events raise OnComm on the event loop's thread; errors are thrown as CommError.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <string>
#include <vector>

#include "serial/comm_control.h"
#include "serial/line_settings.h"
#include "settings/settings_file.h"

class CMSComm : public QObject, public CommControl {
    Q_OBJECT
public:
    // `settingsPath` is the settings file whose "Ports" section maps COM entries to devices.
    explicit CMSComm(std::string settingsPath = kSettingsFileName, QObject* parent = nullptr);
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
    // The same for COM1 to COM`count`, looking at the machine's ports once for all of them.
    std::vector<std::string> DevicesForPorts(int count) const;

    // Bytes received and not yet taken through Input.
    int InBufferCount() const;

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
    [[noreturn]] void ThrowOpenFailure(const std::string& device);
    void ApplyLineSettings();

    std::string settingsPath_;
    int16_t commPort_ = 1;
    LineSettings line_;
    int32_t inputMode_ = 0;
    int16_t rThreshold_ = 0;
    int16_t inputLen_ = 0;
    int16_t commEvent_ = 0;

    QSerialPort port_;
    std::string openName_;    // what COM`commPort_` named when the port was opened
    std::string openDevice_;
    unsigned openings_ = 0;           // counts successful opens
    bool lossPending_ = false;        // a close after device loss is queued
    bool inReceiveEvent_ = false;     // OnComm for received bytes is being handled
    bool inputTakenInEvent_ = false;  // that handler took Input
};
