// Stations as separate processes: one killed with SIGKILL while an ID is in flight, two allocating
// from one database at the same moment.
#include <QDeadlineTimer>
#include <QProcess>
#include <algorithm>
#include <set>

#include "station/id_allocator.h"
#include "station_fixture.h"

namespace {

constexpr int kWaitMs = 60000;

using Processes = StationTest;

// Starts station_child with `arguments` after the URL.
std::unique_ptr<QProcess> StartChild(const QString& url, const QStringList& arguments) {
    auto child = std::make_unique<QProcess>();
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->start(QStringLiteral(QV880_STATION_CHILD), QStringList{url} + arguments);
    return child;
}

// The child's next line of output, or what went wrong.
QString ReadLine(QProcess& child) {
    const QDeadlineTimer deadline(kWaitMs);
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(int(deadline.remainingTime()))) {
            return QStringLiteral("<no line: %1, exit code %2>")
                .arg(child.errorString())
                .arg(child.exitCode());
        }
    }
    return QString::fromUtf8(child.readLine()).trimmed();
}

bool Finished(QProcess& child) {
    return child.state() == QProcess::NotRunning || child.waitForFinished(kWaitMs);
}

// The ID an "id N" line names; -1 for any other line.
qint64 IdOf(const QString& line) {
    if (!line.startsWith(QLatin1String("id "))) return -1;
    bool ok = false;
    const qint64 id = line.mid(3).toLongLong(&ok);
    return ok ? id : -1;
}

// Killed with a lease, a frame perhaps out with one of its IDs: no ID of it is handed out again,
// and `records --ids` can name them, leased to a run nobody will settle, until a line lead spends
// them.
TEST_P(Processes, KilledStationsLeaseIsNeverHandedOutAgain) {
    const QString station = QStringLiteral("killed");
    auto child = StartChild(urlText_, {station, QStringLiteral("1-100"), QStringLiteral("hold-reserved")});
    const QString line = ReadLine(*child);
    ASSERT_EQ(IdOf(line), 1) << line.toStdString();
    child->kill();  // SIGKILL
    ASSERT_TRUE(Finished(*child));
    ASSERT_EQ(child->exitStatus(), QProcess::CrashExit);

    auto other = Connect(QStringLiteral("other"));
    IdAllocator otherIds(*other, {1, 100});
    const QString run = StartRun(*other, otherIds.range());
    EXPECT_EQ(otherIds.Lease(run, "h", 2), (std::vector<qint64>{4, 5}));
    EXPECT_EQ(otherIds.SpendUnaccounted(station + QStringLiteral("-run")), 3);
}

// Both start together (the schema made by whichever comes first), wait at a barrier, then lease
// as fast as they can from a range too small for both: every ID once, none twice.
TEST_P(Processes, TwoStationsAtOnceNeverShareAnId) {
    constexpr int kEach = 24;
    constexpr int kRange = 40;
    constexpr int kBatch = 4;
    const QString range = QStringLiteral("1-%1").arg(kRange);
    std::unique_ptr<QProcess> children[] = {
        StartChild(urlText_, {QStringLiteral("line-a"), range, QStringLiteral("run"), QString::number(kEach),
                              QString::number(kBatch)}),
        StartChild(urlText_, {QStringLiteral("line-b"), range, QStringLiteral("run"), QString::number(kEach),
                              QString::number(kBatch)}),
    };
    for (auto& child : children) ASSERT_EQ(ReadLine(*child), "ready");
    // Written now, not when each child's output is read: both must be released at once.
    for (auto& child : children) {
        child->write("go\n");
        ASSERT_TRUE(child->waitForBytesWritten(kWaitMs));
    }

    std::multiset<qint64> handedOut;
    for (auto& child : children) {
        int got = 0;
        bool usedUp = false;
        for (QString line = ReadLine(*child); !line.startsWith(u'<'); line = ReadLine(*child)) {
            if (line == QLatin1String("used-up")) {
                usedUp = true;
                continue;
            }
            const qint64 id = IdOf(line);
            ASSERT_GT(id, 0) << line.toStdString();
            handedOut.insert(id);
            ++got;
        }
        ASSERT_TRUE(Finished(*child));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0);
        EXPECT_GE(got, kRange - kEach);
        EXPECT_EQ(usedUp, got < kEach);
    }
    std::set<qint64> expected;
    for (qint64 id = 1; id <= kRange; ++id) expected.insert(id);
    EXPECT_EQ(std::set<qint64>(handedOut.begin(), handedOut.end()), expected);
    EXPECT_EQ(handedOut.size(), expected.size()) << "an ID was handed out twice";
}

QV880_FOR_EACH_BACKEND(Processes);

}  // namespace
