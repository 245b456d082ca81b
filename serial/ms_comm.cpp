#include "serial/ms_comm.h"

#include <QFile>
#include <QMetaObject>
#include <set>

#include "serial/low_latency.h"
#include "serial/port_errors.h"
#include "serial/port_names.h"
#include "serial/port_system.h"

namespace {

// Devices this process holds, by resolved path. Qt's lock file keeps other processes out, but a
// second port object in this one would pass a check made only against the device name. Every port
// object lives on the event loop's thread, so no lock is needed.
class HeldDevices {
public:
    bool Take(const std::string& device) { return held_.insert(device).second; }
    void Release(const std::string& device) { held_.erase(device); }

private:
    std::set<std::string> held_;
};

HeldDevices& Held() {
    static HeldDevices held;
    return held;
}

CommError LineSettingsRefused(const std::string& label, const QSerialPort& serial) {
    return CommError("Serial port " + label +
                     " does not take these line settings: " + serial.errorString().toStdString() + ".");
}

}  // namespace

CMSComm::CMSComm(PortResolver resolver, QObject* parent) : QObject(parent), resolver_(std::move(resolver)) {
    connect(&port_, &QSerialPort::readyRead, this, &CMSComm::OnReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &CMSComm::OnPortError);
}

CMSComm::~CMSComm() { ClosePort(); }

void CMSComm::SetCommPort(int16_t port) {
    if (port < 1) throw NoSuchPortError(port, ResolvePort(port));
    if (port_.isOpen() && port != commPort_) throw PortAlreadyOpenError(commPort_);
    commPort_ = port;
}

int16_t CMSComm::GetCommPort() const { return commPort_; }

void CMSComm::SetSettings(const std::string& settings) {
    line_ = ParseLineSettings(settings);
    if (port_.isOpen()) ApplyLineSettings();
}

void CMSComm::ApplyLineSettings() {
    const bool ok = port_.setBaudRate(line_.baud) && port_.setParity(line_.parity) &&
                    port_.setDataBits(line_.dataBits) && port_.setStopBits(line_.stopBits) &&
                    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        throw LineSettingsRefused(OpenLabel(), port_);
    }
}

bool CMSComm::GetPortOpen() const { return port_.isOpen(); }

void CMSComm::SetPortOpen(bool open) {
    if (!open) {
        ClosePort();
        return;
    }
    if (port_.isOpen()) return;

    const PortDevice where = ResolvePort(commPort_);
    if (where.path.empty()) throw NoSuchPortError(commPort_, where);
    // Resolved, so that a symlink and its target are the same port.
    const std::string device = RealDevicePath(where.path);
    if (device.empty()) throw NoSuchPortError(commPort_, where);
    if (!Held().Take(device)) throw PortBusyError(PortLabel(commPort_, where, device));

    // Qt takes a port name as text. A device reached through a link whose name is not UTF-8 has a
    // real path that is; one whose own name is not cannot be handed over.
    const QString portName = QFile::decodeName(QByteArray::fromStdString(device));
    if (QFile::encodeName(portName).toStdString() != device) {
        Held().Release(device);
        throw CommError("Cannot open serial port " + PortLabel(commPort_, where, device) +
                        ": the device's own name is not valid UTF-8. Open it through a link with a "
                        "plain name.");
    }
    port_.setPortName(portName);
    port_.setBaudRate(line_.baud);
    port_.setParity(line_.parity);
    port_.setDataBits(line_.dataBits);
    port_.setStopBits(line_.stopBits);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    port_.clearError();
    if (!port_.open(QIODevice::ReadWrite)) {
        Held().Release(device);
        ThrowOpenFailure(where, device);
    }
    // Whatever waits in the port's input was meant for a program that is gone: a reply to a request
    // it sent before it was ended would stand in front of the next reply and spoil it.
    DiscardInput();
    // A reply that waits in the adapter is time lost on every exchange.
    lowLatencyRequested_ = RequestLowLatency(port_);
    openPort_ = where;
    openDevice_ = device;
    lossPending_ = false;
    ++openings_;
}

void CMSComm::ThrowOpenFailure(const PortDevice& where, const std::string& device) {
    const std::string label = PortLabel(commPort_, where, device);
    const QSerialPort::SerialPortError error = port_.error();
    if (error == QSerialPort::DeviceNotFoundError) throw NoSuchPortError(commPort_, where);
    if (error == QSerialPort::PermissionError) {
        // Qt reports its lock file held elsewhere, and a device opened exclusively, as a
        // permission error too; only a refused access check means the operator lacks rights.
        if (AccessDenied(device)) throw PortPermissionError(label, device);
        throw PortBusyError(label);
    }
    // A file, a pipe or /dev/null opens, then fails where Qt sets the line, in words about ioctl.
    if (const std::string what = NotASerialPort(device); !what.empty())
        throw NotASerialPortError(label, what);
    if (error == QSerialPort::UnsupportedOperationError) throw LineSettingsRefused(label, port_);
    throw CommError("Cannot open serial port " + label + ": " + port_.errorString().toStdString() + ".");
}

std::string CMSComm::OpenLabel() const { return PortLabel(commPort_, openPort_, openDevice_); }

void CMSComm::ClosePort() {
    // Put back as it was, as Qt puts back the line settings on close.
    if (port_.isOpen() && lowLatencyRequested_) ReleaseLowLatency(port_);
    lowLatencyRequested_ = false;
    if (port_.isOpen()) port_.close();
    if (!openDevice_.empty()) Held().Release(openDevice_);
    openPort_ = {};
    openDevice_.clear();
}

void CMSComm::SetInputMode(int32_t mode) { inputMode_ = mode; }

void CMSComm::SetRThreshold(int16_t bytes) { rThreshold_ = bytes; }

void CMSComm::SetInputLen(int16_t bytes) { inputLen_ = bytes; }

std::vector<uint8_t> CMSComm::GetInput() {
    if (!port_.isOpen()) throw PortNotOpenError();
    const QByteArray data = inputLen_ > 0 ? port_.read(inputLen_) : port_.readAll();
    if (inReceiveEvent_) inputTakenInEvent_ = true;
    return std::vector<uint8_t>(data.begin(), data.end());
}

void CMSComm::SetOutput(const std::vector<uint8_t>& bytes) {
    if (!port_.isOpen()) throw PortNotOpenError();
    port_.clearError();
    const qint64 written =
        port_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    // Out now rather than on the next turn of the event loop: the module's reply time counts from here.
    port_.flush();
    // A write error is a failed send too. The port stays open, as the device may take the next one,
    // but what was not sent is dropped: a frame reported as failed must not go out later. A resource
    // error means the device is gone, and the port is closed on the next turn.
    const QSerialPort::SerialPortError error = port_.error();
    if (written < 0 || error == QSerialPort::WriteError || error == QSerialPort::ResourceError) {
        const CommError failure("Cannot send on serial port " + OpenLabel() + ": " +
                                port_.errorString().toStdString() + ".");
        if (error == QSerialPort::WriteError) port_.clear(QSerialPort::Output);
        throw failure;
    }
}

void CMSComm::DiscardInput() {
    if (port_.isOpen()) port_.clear(QSerialPort::Input);
}

int CMSComm::InBufferCount() const { return port_.isOpen() ? static_cast<int>(port_.bytesAvailable()) : 0; }

int16_t CMSComm::GetCommEvent() const { return commEvent_; }

PortDevice CMSComm::ResolvePort(int port) const {
    // The open port names what it was opened on; no need to look the machine's ports over again.
    if (port_.isOpen() && port == commPort_) return openPort_;
    return resolver_ ? resolver_(port) : PortDevice{};
}

void CMSComm::OnReadyRead() {
    if (inReceiveEvent_) return;  // the handler still running will look again when it returns
    if (rThreshold_ <= 0 || port_.bytesAvailable() < rThreshold_) return;

    commEvent_ = kComEvReceive;
    inReceiveEvent_ = true;
    inputTakenInEvent_ = false;
    struct EventEnd {
        bool& flag;
        ~EventEnd() { flag = false; }
    } end{inReceiveEvent_};
    emit OnComm();
    inReceiveEvent_ = false;

    // Qt announces bytes that arrive while a handler runs (a modal box's event loop, say) only when
    // more follow; announce them now so that a reply does not wait for bytes that never come.
    if (inputTakenInEvent_ && port_.isOpen() && port_.bytesAvailable() > 0) {
        QMetaObject::invokeMethod(this, &CMSComm::RaiseReceiveIfNewBytes, Qt::QueuedConnection);
    }
}

void CMSComm::RaiseReceiveIfNewBytes() {
    if (port_.isOpen()) OnReadyRead();
}

void CMSComm::OnPortError(QSerialPort::SerialPortError error) {
    // When the device goes away Qt reports a read error on every turn of the event loop and keeps
    // the port open. Closing here, inside Qt's own notification, is not safe; close on the next turn.
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError) return;
    if (!port_.isOpen() || lossPending_) return;
    lossPending_ = true;
    const unsigned opening = openings_;
    QMetaObject::invokeMethod(
        this, [this, opening] { CloseAfterDeviceLoss(opening); }, Qt::QueuedConnection);
}

void CMSComm::CloseAfterDeviceLoss(unsigned opening) {
    // The port may have been closed and opened again, on a device that works, meanwhile.
    if (opening != openings_ || !port_.isOpen()) return;
    lossPending_ = false;
    ClosePort();
    commEvent_ = kComEvCD;
    emit OnComm();
}
