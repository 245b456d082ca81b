// Which device paths come and go: the paths that match a station's --watch patterns, followed by
// the system's file notifications on each pattern's folder. A folder that gives none (not there
// yet, or the notifications refused) is looked at twice a second instead, never more often.
#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <map>
#include <optional>
#include <set>
#include <string>

// A pattern split into the folder to watch and the glob its entries must match.
struct WatchPattern {
    QString folder;  // absolute, without wildcards
    QString glob;    // a file name with wildcards: "ttyUSB*"
};

// "/dev/ttyUSB*" gives /dev and "ttyUSB*". Wildcards are taken in the file name only; nothing,
// with the reason, for a pattern that has them in its folder part, ends in a slash, is no pattern
// (an unclosed "[") or names a folder.
std::optional<WatchPattern> ParseWatchPattern(const QString& pattern, QString& problem);

class StationWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kLookIntervalMs = 500;

    explicit StationWatcher(const std::vector<WatchPattern>& patterns, QObject* parent = nullptr);

    // Starts watching; every path present now is reported as appeared, before this returns.
    void Start();
    bool IsPresent(const QString& path) const { return present_.count(path) > 0; }
    // Folders looked at by timer because they give no notifications.
    QStringList PolledFolders() const;

signals:
    // Paths found since the last look, sorted. A path appears again only after it has disappeared,
    // or when something new stands there (removed and made again between two looks).
    void appeared(const QStringList& paths);
    void disappeared(const QStringList& paths);
    // A matching entry whose name is not UTF-8, which Qt neither lists nor opens: the path in the
    // system's bytes. Once per name.
    void unusableName(const QByteArray& path);

private:
    void Look(const QString& folder);
    void LookAtPolledFolders();
    // Watches `folder` through notifications if it can; otherwise it is polled.
    void Follow(const QString& folder);

    std::map<QString, QStringList> globsByFolder_;
    QFileSystemWatcher notifications_;
    QTimer pollTimer_;
    std::set<QString> polled_;
    std::map<QString, QString> present_;  // path -> what stands there (see PathIdentity)
    std::set<std::string> unusable_;      // paths reported by unusableName, in the system's bytes
};
