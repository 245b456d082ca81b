#include "serial/low_latency.h"

// Elsewhere the adapter's latency is a setting of its driver that the system's device settings
// keep; a program has nothing to ask.
bool RequestLowLatency(QSerialPort& /*port*/) { return false; }
