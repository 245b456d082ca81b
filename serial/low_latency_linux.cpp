#include <linux/serial.h>
#include <sys/ioctl.h>

#include "serial/low_latency.h"

// The flag is one a user without privileges may change, so it works for anyone who may open the
// port. The rest of the driver's set goes back as it came.

bool RequestLowLatency(QSerialPort& port) {
    const int descriptor = static_cast<int>(port.handle());
    serial_struct serial{};
    if (::ioctl(descriptor, TIOCGSERIAL, &serial) != 0) return false;
    if (serial.flags & ASYNC_LOW_LATENCY) return false;  // someone else's setting: theirs to undo
    serial.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(descriptor, TIOCSSERIAL, &serial) == 0;
}

void ReleaseLowLatency(QSerialPort& port) {
    const int descriptor = static_cast<int>(port.handle());
    serial_struct serial{};
    if (::ioctl(descriptor, TIOCGSERIAL, &serial) != 0) return;
    serial.flags &= ~ASYNC_LOW_LATENCY;
    ::ioctl(descriptor, TIOCSSERIAL, &serial);
}
