// The station window's set-up on its own, offscreen: every input the engine would refuse is refused
// beside its field before Start; a password stays in memory; the profile goes to and comes from a
// settings file; the set-up is remembered between runs.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "tools/station-window/setup_panel.h"

namespace {

// A set-up the station takes: every refusal below is one change to it.
SetupInput GoodInput(const QTemporaryDir& folder) {
    SetupInput input;
    input.lists[Field::kBand] = 1;  // 433M
    // The value has to suit the band chosen above: 433.5 lies within 430.0–510.0 and on the 0.1
    // step. A change of band needs a new frequency here.
    input.frequency = QStringLiteral("433.5");
    input.target = QStringLiteral("7");
    input.idRange = QStringLiteral("1-9");
    input.database = folder.filePath(QStringLiteral("station.db"));
    // The wildcard stands in the last part of the path only; the rows further down show that one
    // in the folder part is refused.
    input.watch = QStringList{folder.filePath(QStringLiteral("mod*"))};
    return input;
}

}  // namespace

class SetupTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void takesAGoodSetup();
    void refusesBesideTheField_data();
    void refusesBesideTheField();
    void refusesEveryBadFieldAtOnce();
    void keepsThePasswordInMemoryOnly();
    void profileGoesToAndComesFromASettingsFile();
    void refusesASettingsFileItCannotUse();
    void remembersTheSetupBetweenRuns();

private:
    // Serves as the configuration folder for the whole run. Unlike folders made in init(), it is
    // shared by the tests, so a set-up stored by one is still there for the next until that one
    // stores its own.
    QTemporaryDir home_;
    // Shared by the tests as well, so each file written here needs a name of its own, and
    // missing.ini must not be created by any of them.
    QTemporaryDir folder_;
};

void SetupTest::initTestCase() {
    QVERIFY(home_.isValid() && folder_.isValid());
    // Set before the first panel or QSettings of the run exists, so that the stored set-up goes to
    // the temporary folder and the user's own is neither read nor overwritten.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.path()));
}

void SetupTest::takesAGoodSetup() {
    SetupPanel panel;
    panel.SetInput(GoodInput(folder_));
    // Check() gives a value only if every field is acceptable; otherwise it gives none and leaves
    // its reasons beside the fields.
    const std::optional<CheckedSetup> checked = panel.Check();
    QVERIFY(checked);
    QCOMPARE(checked->settings.range.first, 1);
    QCOMPARE(checked->settings.range.last, 9);
    QCOMPARE(checked->settings.database.path, folder_.filePath(QStringLiteral("station.db")));
    QVERIFY(checked->profile.IsGiven(Field::kBand));
    // GoodInput sets no list entry for the power. A list without an entry counts as not given,
    // which is different from index 0.
    QVERIFY(!checked->profile.IsGiven(Field::kPower));  // left to the module
}

void SetupTest::refusesBesideTheField_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("allowed");  // part of what the refusal says is allowed

    // A decimal comma is refused, not read as a point; the message shows the accepted form.
    QTest::newRow("frequency not a number") << "frequency"
                                            << "433,5"
                                            << "433.5";
    QTest::newRow("frequency out of the band") << "frequency"
                                               << "520"
                                               << "430.0–510.0";
    // 433.55 is inside the band but falls between 433.5 and 433.6. It must be refused, not rounded
    // to one of them.
    QTest::newRow("frequency finer than the step") << "frequency"
                                                   << "433.55"
                                                   << "0.1";
    // One past the largest value allowed, 65535, which is also the largest that fits in 16 bits.
    QTest::newRow("target too large") << "target"
                                      << "65536"
                                      << "0–65535";
    QTest::newRow("target not a number") << "target"
                                         << "seven"
                                         << "0–65535";
    QTest::newRow("no range") << "id-range"
                              << ""
                              << "1000-1999";
    QTest::newRow("range backwards") << "id-range"
                                     << "9-1"
                                     << "0–65535";
    // The first ID is good and only the last is one too high, so both ends of the range have to be
    // checked.
    QTest::newRow("range past the module's IDs") << "id-range"
                                                 << "1-65536"
                                                 << "0–65535";
    QTest::newRow("no database") << "db"
                                 << ""
                                 << "postgresql://";
    // The URL has a host but no database name after it.
    QTest::newRow("URL without a database") << "db"
                                            << "postgresql://localhost"
                                            << "postgresql://";
    QTest::newRow("no pattern") << "watch"
                                << ""
                                << "/dev/ttyUSB*";
    // The bracket opens a character set that is never closed, so the pattern could match no port.
    QTest::newRow("pattern that matches nothing") << "watch"
                                                  << "/dev/tty["
                                                  << "/dev/ttyUSB*";
    // The path ends in a slash, which leaves no file name to match against.
    QTest::newRow("pattern naming a folder") << "watch"
                                             << "/dev/serial/by-id/"
                                             << "/dev/ttyUSB*";
    QTest::newRow("wildcard in the folder") << "watch"
                                            << "/dev/*/tty"
                                            << "/dev/ttyUSB*";
}

void SetupTest::refusesBesideTheField() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, allowed);
    // Everything but the field under test stays good, so a refusal can come from that one value
    // only.
    SetupInput input = GoodInput(folder_);
    // The row's field name does two jobs: it picks the member to change here, and it is the key
    // under which the panel keeps the refusal.
    if (field == "frequency") input.frequency = value;
    if (field == "target") input.target = value;
    if (field == "id-range") input.idRange = value;
    if (field == "db") input.database = value;
    if (field == "watch") input.watch = QStringList{value};

    SetupPanel panel;
    panel.SetInput(input);
    QVERIFY(!panel.Check());
    QVERIFY2(panel.Refusal(field).contains(allowed), qPrintable(panel.Refusal(field)));
    // Only beside its own field.
    for (const char* other : {"frequency", "target", "id-range", "db", "watch", "band"}) {
        // "band" is never the changed field, so its place must stay empty in every row.
        if (field != QLatin1String(other)) QVERIFY2(panel.Refusal(other).isEmpty(), other);
    }
    // Put right, it goes.
    panel.SetInput(GoodInput(folder_));
    // The same panel is used again on purpose: a refusal from the earlier check must not outlive
    // the value that caused it.
    QVERIFY(panel.Check());
    QVERIFY(panel.Refusal(field).isEmpty());
}

void SetupTest::refusesEveryBadFieldAtOnce() {
    SetupInput input = GoodInput(folder_);
    input.frequency = QStringLiteral("433,5");
    input.target = QStringLiteral("65536");
    input.idRange = QStringLiteral("9-1");
    SetupPanel panel;
    panel.SetInput(input);
    // One check has to go through all the fields. If it stopped at the first bad one, the operator
    // would find the three mistakes one at a time.
    QVERIFY(!panel.Check());
    for (const char* field : {"frequency", "target", "id-range"})
        QVERIFY2(!panel.Refusal(field).isEmpty(), field);
}

void SetupTest::keepsThePasswordInMemoryOnly() {
    const QString secret = QStringLiteral("test-only-secret");
    // A password can stand in two places in the URL, after the user name or as a query parameter.
    // The panel has to find it in both.
    for (const QString& url :
         {QStringLiteral("postgresql://me:%1@localhost/stations").arg(secret),
          QStringLiteral("postgresql://me@localhost/stations?password=%1").arg(secret)}) {
        SetupPanel panel;
        SetupInput input = GoodInput(folder_);
        input.database = url;
        panel.SetInput(input);
        QCOMPARE(panel.password(), secret);
        // Both forms come out as the same URL, without the password and without a leftover colon
        // or question mark.
        QCOMPARE(panel.Input().database, QStringLiteral("postgresql://me@localhost/stations"));
        const std::optional<CheckedSetup> checked = panel.Check();
        QVERIFY(checked);
        // Display() is the form meant for showing, so the secret must not come back through the
        // checked settings either.
        QVERIFY(!checked->settings.database.Display().contains(secret));
        panel.Remember();
        // The names must be the ones the panel stores under, since they decide which file
        // fileName() gives.
        QSettings settings(QStringLiteral("qv880"), QStringLiteral("qv880-station"));
        settings.sync();
        QFile stored(settings.fileName());
        // Opening the file also proves that something was stored; without that, a missing secret
        // would show nothing.
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // The raw bytes are searched, not single keys, so the password would be found under
        // whatever name it was stored.
        QVERIFY(!stored.readAll().contains(secret.toUtf8()));
    }
}

void SetupTest::profileGoesToAndComesFromASettingsFile() {
    const QString file = folder_.filePath(QStringLiteral("IDCode.ini"));
    SetupInput input = GoodInput(folder_);
    SetupPanel panel;
    panel.SetInput(input);
    // A settings file holds every value: one left to the module is refused.
    QVERIFY(!panel.SaveProfile(file));
    QVERIFY(!panel.Refusal(QStringLiteral("from-ini")).isEmpty());
    // With the band from GoodInput these four complete the lists. Index 2 differs from the band's
    // 1, so values that changed places in the file would show.
    for (const Field field : {Field::kRfRate, Field::kPower, Field::kUartRate, Field::kUartFormat})
        input.lists[field] = 2;
    // The panel still holds the earlier input; the completed lists count only once they are handed
    // over again.
    panel.SetInput(input);
    QVERIFY2(panel.SaveProfile(file), qPrintable(panel.Refusal(QStringLiteral("from-ini"))));
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("[RFWrite]"));

    SetupPanel other;
    // This panel starts without the four added lists, so they can be equal below only if they came
    // from the file.
    other.SetInput(GoodInput(folder_));
    QVERIFY(other.LoadProfile(file));
    const SetupInput loaded = other.Input();
    QCOMPARE(loaded.lists, input.lists);
    QCOMPARE(loaded.frequency, input.frequency);
    QCOMPARE(loaded.target, input.target);
}

void SetupTest::refusesASettingsFileItCannotUse() {
    const QString badIndex = folder_.filePath(QStringLiteral("bad.ini"));
    QFile file(badIndex);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The section is one the program writes itself, and only the index is bad: 99 is past the end
    // of the power list.
    file.write("[RFWrite]\r\nPower=99\r\n");
    file.close();
    // Three ways to fail: a file that reads well but holds a bad value, a file that is not there,
    // and a folder in place of a file.
    for (const QString& path : {badIndex, folder_.filePath(QStringLiteral("missing.ini")), folder_.path()}) {
        SetupPanel panel;
        panel.SetInput(GoodInput(folder_));
        // Taken from the panel and not from GoodInput, so that the comparison is with what the
        // panel really held before the load.
        const SetupInput before = panel.Input();
        QVERIFY(!panel.LoadProfile(path));
        QVERIFY(!panel.Refusal(QStringLiteral("from-ini")).isEmpty());
        QCOMPARE(panel.Input().lists, before.lists);  // nothing taken from a file refused
    }
}

void SetupTest::remembersTheSetupBetweenRuns() {
    SetupInput input = GoodInput(folder_);
    input.name = QStringLiteral("line-3");
    {
        SetupPanel panel;
        panel.SetInput(input);
        // Storing is an explicit step, and the inner scope destroys this panel before the next one
        // is made. What the second panel knows can only have come from the stored settings.
        panel.Remember();
    }
    SetupPanel next;
    // A new panel does not get the earlier set-up in this test until Recall() is called.
    next.Recall();
    const SetupInput recalled = next.Input();
    QCOMPARE(recalled.lists.at(Field::kBand), 1);
    QCOMPARE(recalled.frequency, input.frequency);
    QCOMPARE(recalled.idRange, input.idRange);
    QCOMPARE(recalled.database, input.database);
    QCOMPARE(recalled.name, input.name);
    QCOMPARE(recalled.watch, input.watch);
}

QTEST_MAIN(SetupTest)
#include "setup_test.moc"
