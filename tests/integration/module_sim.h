// The module simulator run as a child process on a pseudo-terminal linked into a directory.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class ModuleSim {
public:
    ModuleSim() = default;
    ~ModuleSim();
    ModuleSim(const ModuleSim&) = delete;
    ModuleSim& operator=(const ModuleSim&) = delete;

    // Starts the simulator with its pty linked at `link` and waits (bounded) for it to be ready.
    // False, with the reason in error(), when it does not come up.
    bool Start(const QString& link, const QStringList& options = {});
    // Ends it with SIGTERM and waits for it.
    void Stop();
    // Waits for the process to end on its own (after a hang-up).
    bool WaitForExit(int milliseconds);

    QString error() const { return error_; }
    // The hex bytes of every "rx" line logged so far (needs --log), one entry per line.
    std::vector<std::string> ReceivedChunks();
    // Every line of the log so far, split into time, direction and hex bytes.
    struct LogLine {
        double seconds;
        std::string direction;
        std::string hex;
    };
    std::vector<LogLine> Log();

private:
    QProcess process_;
    QString error_;
    QByteArray log_;
};

// The slave device behind the simulator's link, resolved.
std::string ResolvedPath(const QString& path);
