// Asks a serial port's driver to hand over received bytes at once. A USB serial adapter otherwise
// holds them back: an FTDI chip for its latency timer, 16 ms by default, which every one of a
// module's short replies would wait out. Drivers without such a setting (a pseudo-terminal, most
// of them off Linux) refuse or have nothing to ask; the port works as before, so that is no error.
#pragma once

#include <QSerialPort>

// On the open `port`. True when the driver has low latency on now.
bool RequestLowLatency(QSerialPort& port);
