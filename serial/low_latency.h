// Asks a serial port's driver to hand over received bytes at once. A USB serial adapter otherwise
// holds them back: an FTDI chip for its latency timer, 16 ms by default, which every one of a
// module's short replies would wait out. Drivers without such a setting (a pseudo-terminal, most
// of them off Linux) refuse or have nothing to ask; the port works as before, so that is no error.
// The flag outlives the port on the driver, so whoever turned it on turns it off again before the
// port closes: what a user or a device rule set must hold once the program is done.
#pragma once

#include <QSerialPort>

// On the open `port`. True when this request turned low latency on: it was off before, and
// ReleaseLowLatency should turn it off again.
bool RequestLowLatency(QSerialPort& port);

// On the open `port`, before it closes: turns low latency off again, the rest of the driver's set
// as it is. Fails silently, as on a device that has gone.
void ReleaseLowLatency(QSerialPort& port);
