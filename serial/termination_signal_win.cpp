#include "serial/termination_signal.h"

// Windows sends no SIGTERM, and Ctrl+C in a console ends the process through the system's own
// handler: nothing arrives here, and received() is never emitted.
struct TerminationSignal::Pipe {};

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent) {}
TerminationSignal::~TerminationSignal() = default;
