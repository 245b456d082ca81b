#include "serial/low_latency.h"

// Elsewhere the adapter's latency is a setting of its driver that the system's device settings
// keep; a program has nothing to ask, and nothing to put back.
bool RequestLowLatency(QSerialPort& /*port*/) { return false; }

void ReleaseLowLatency(QSerialPort& /*port*/) {}
