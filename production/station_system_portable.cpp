// Systems without their own file: what Qt offers.
#include <QFileInfo>
#include <QSerialPortInfo>

#include "production/station_system.h"

// Gives fixed answers where Qt cannot tell, such as width 0 or a process taken to run, and looks
// up path identities and serial numbers through Qt.
bool StandardOutputIsTerminal() { return false; }

int TerminalColumns() { return 0; }

bool ProcessIsAlive(qint64 /*pid*/) { return true; }

void StartInOwnProcessGroup(QProcess& /*process*/) {}

void KillProcessGroup(QProcess& process) { process.kill(); }

QString PathIdentity(const QString& path) {
    const QFileInfo info(path);
    // exists() follows a link, so a link whose target is gone gets its identity only through the
    // second test.
    if (!info.exists() && !info.isSymLink()) return {};
    return info.symLinkTarget() + u'|' +
           QString::number(info.fileTime(QFileDevice::FileBirthTime).toMSecsSinceEpoch());
}

QString AdapterSerialNumber(const QString& device, const QString& /*sysRoot*/) {
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        // `device` comes with its symlinks resolved, so the port's location is resolved too before
        // comparing.
        if (QFileInfo(port.systemLocation()).canonicalFilePath() == device) return port.serialNumber();
    }
    return {};
}

std::vector<std::string> UndecodableMatches(const QString& /*folder*/, const QStringList& /*globs*/) {
    return {};
}
