#include "production/station_watcher.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "production/station_system.h"

namespace {

bool HasWildcard(const QString& text) {
    return text.contains(u'*') || text.contains(u'?') || text.contains(u'[');
}

}  // namespace

std::optional<WatchPattern> ParseWatchPattern(const QString& pattern, QString& problem) {
    const QString absolute = QDir::cleanPath(QFileInfo(pattern).absoluteFilePath());
    const int slash = absolute.lastIndexOf(u'/');
    WatchPattern parsed{absolute.left(std::max(slash, 1)), absolute.mid(slash + 1)};
    if (pattern.isEmpty() || pattern.endsWith(u'/') || parsed.glob.isEmpty()) {
        problem = QStringLiteral("--watch \"%1\" names no device path").arg(pattern);
        return std::nullopt;
    }
    if (HasWildcard(parsed.folder)) {
        problem = QStringLiteral("--watch \"%1\": wildcards are taken in the file name only, not in %2")
                      .arg(pattern, parsed.folder);
        return std::nullopt;
    }
    // A pattern no name can match would wait for ever, with a warning from Qt at every entry.
    if (!QRegularExpression(QRegularExpression::wildcardToRegularExpression(parsed.glob)).isValid()) {
        problem = QStringLiteral("--watch \"%1\": \"%2\" is not a pattern (an unclosed [?)")
                      .arg(pattern, parsed.glob);
        return std::nullopt;
    }
    // Modules appear as devices in a folder, never as the folder itself.
    if (!HasWildcard(parsed.glob) && QFileInfo(absolute).isDir()) {
        problem = QStringLiteral("--watch \"%1\" is a folder: name the devices in it, e.g. %2/ttyUSB*")
                      .arg(pattern, absolute);
        return std::nullopt;
    }
    return parsed;
}

StationWatcher::StationWatcher(const std::vector<WatchPattern>& patterns, QObject* parent) : QObject(parent) {
    for (const WatchPattern& p : patterns) {
        QStringList& globs = globsByFolder_[p.folder];
        if (!globs.contains(p.glob)) globs.append(p.glob);
    }
    pollTimer_.setInterval(kLookIntervalMs);
    connect(&notifications_, &QFileSystemWatcher::directoryChanged, this, &StationWatcher::Look);
    connect(&pollTimer_, &QTimer::timeout, this, &StationWatcher::LookAtPolledFolders);
}

void StationWatcher::Start() {
    for (const auto& [folder, globs] : globsByFolder_) Follow(folder);
    for (const auto& [folder, globs] : globsByFolder_) Look(folder);
}

QStringList StationWatcher::PolledFolders() const { return QStringList(polled_.begin(), polled_.end()); }

void StationWatcher::Follow(const QString& folder) {
    // A folder can come and go (/dev/serial/by-id exists only while a USB serial adapter is in);
    // the watch on it ends when it goes, so it is set up again as soon as it is back.
    if (QFileInfo(folder).isDir() && notifications_.addPath(folder)) {
        polled_.erase(folder);
    } else {
        polled_.insert(folder);
    }
    if (polled_.empty()) {
        pollTimer_.stop();
    } else if (!pollTimer_.isActive()) {
        pollTimer_.start();
    }
}

void StationWatcher::LookAtPolledFolders() {
    const std::set<QString> folders = polled_;
    for (const QString& folder : folders) {
        Follow(folder);
        Look(folder);
    }
}

void StationWatcher::Look(const QString& folder) {
    const auto entry = globsByFolder_.find(folder);
    if (entry == globsByFolder_.end()) return;
    if (!polled_.count(folder) && !notifications_.directories().contains(folder)) Follow(folder);

    // Device nodes are "system" entries to QDir. Hidden entries are left out: the device manager
    // makes its links under hidden temporary names first. A link whose target is gone (a simulator
    // that was killed) stands for no module.
    std::map<QString, QString> now;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(entry->second, QDir::Files | QDir::System)) {
        const QString path = dir.filePath(name);
        if (QFileInfo::exists(path)) now[path] = PathIdentity(path);
    }
    for (const std::string& bytes : UndecodableMatches(folder, entry->second)) {
        if (unusable_.insert(bytes).second) emit unusableName(QByteArray::fromStdString(bytes));
    }

    QStringList gone;
    for (auto it = present_.begin(); it != present_.end();) {
        const auto still = now.find(it->first);
        if (QFileInfo(it->first).path() == folder && (still == now.end() || still->second != it->second)) {
            gone.append(it->first);
            it = present_.erase(it);
        } else {
            ++it;
        }
    }
    QStringList found;
    for (const auto& [path, identity] : now) {
        if (present_.emplace(path, identity).second) found.append(path);
    }
    if (!gone.isEmpty()) emit disappeared(gone);
    if (!found.isEmpty()) emit appeared(found);
}
