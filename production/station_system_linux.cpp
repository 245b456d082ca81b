#include <dirent.h>
#include <fnmatch.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "production/station_system.h"

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

int TerminalColumns() {
    winsize size{};
    return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void StartInOwnProcessGroup(QProcess& process) {
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

void KillProcessGroup(QProcess& process) {
    const qint64 pid = process.processId();
    if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
    process.kill();
}

bool ProcessIsAlive(qint64 pid) {
    // Signal 0 is only checked, never sent; a process of another user answers "not permitted".
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QString PathIdentity(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return {};
    QString identity = QStringLiteral("%1:%2").arg(status.st_dev).arg(status.st_ino);
    // A freed inode number may be given to the next file at once, so a link also counts its
    // change time (a link's permissions never change). A device node's change time moves when
    // udev sets its permissions just after it appeared, so there the inode number alone tells.
    if (S_ISLNK(status.st_mode)) {
        identity += QStringLiteral(":%1.%2").arg(status.st_ctim.tv_sec).arg(status.st_ctim.tv_nsec);
    }
    return identity;
}

QString AdapterSerialNumber(const QString& device, const QString& sysRoot) {
    // Read from sysfs, as the kernel has it from the moment the device node exists: the system's
    // port list goes through udev, whose properties come later and whose look at every port takes
    // tens of milliseconds. /sys/class/tty/ttyUSB0/device is the USB interface (or a child of it);
    // the USB device above it carries idVendor and serial.
    const QString tty = QFileInfo(device).fileName();
    const QString devices = QFileInfo(sysRoot + QStringLiteral("/devices")).canonicalFilePath() + u'/';
    QString sysPath =
        QFileInfo(sysRoot + QStringLiteral("/class/tty/%1/device").arg(tty)).canonicalFilePath();
    for (int up = 0; up < 4 && devices.size() > 1 && sysPath.startsWith(devices); ++up) {
        if (QFileInfo::exists(sysPath + QStringLiteral("/idVendor"))) {
            QFile serial(sysPath + QStringLiteral("/serial"));
            if (!serial.open(QIODevice::ReadOnly)) return {};
            return QString::fromUtf8(serial.readAll()).trimmed();
        }
        sysPath = QFileInfo(sysPath).path();
    }
    return {};
}

std::vector<std::string> UndecodableMatches(const QString& folder, const QStringList& globs) {
    std::vector<std::string> found;
    const QByteArray where = QFile::encodeName(folder);
    DIR* dir = ::opendir(where.constData());
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.') || QString::fromUtf8(name).toUtf8() == name) continue;
        for (const QString& glob : globs) {
            if (::fnmatch(glob.toUtf8().constData(), name.constData(), FNM_PERIOD) == 0) {
                found.push_back((where + '/' + name).toStdString());
                break;
            }
        }
    }
    ::closedir(dir);
    return found;
}
