// The module record: what is stored, what "already configured" finds, both exports, the schema's
// version, and a database that cannot be used.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <sstream>

#include "station/id_allocator.h"
#include "station/record_export.h"
#include "station/record_store.h"
#include "station_fixture.h"

namespace {

using Records = StationTest;

// Values are bound, never spliced into SQL: a name like this is stored as it stands.
const QString kStation = QStringLiteral("line'); DROP TABLE records; --");
const char kWritten[] = R"({"band":"433","local_id":1})";

// A column per parameter of the set written and of the set read back, in place of the sets as JSON.
const std::string kCsvHeader =
    "finished_at,station,port,serial_number,local_id,result,differing,written_band,written_frequency,"
    "written_local_id,written_target,written_rf_rate,written_power,written_uart_rate,written_uart_format,"
    "read_back_band,read_back_frequency,read_back_local_id,read_back_target,read_back_rf_rate,read_back_"
    "power,"
    "read_back_uart_rate,read_back_uart_format,ms,message_code,message_text,received,recorded_at,"
    "forwarded_at\r\n";

StationRecord Record(const char* port, std::optional<qint64> id, RecordResult result) {
    StationRecord record;
    record.finishedAt = QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56, 789), Qt::UTC);
    record.port = QString::fromUtf8(port);
    record.localId = id;
    record.result = result;
    return record;
}

TEST_P(Records, StoresEveryModuleAndExportsIt) {
    auto db = Connect(kStation);
    IdAllocator ids(*db, {1, 10});
    RecordStore records(*db);
    ASSERT_EQ(ids.Lease(StartRun(*db, ids.range()), "h", 2), (std::vector<qint64>{1, 2}));

    StationRecord pass = Record("/dev/ttyUSB0", 1, RecordResult::kPass);
    pass.serialNumber = QStringLiteral("FT4ABC");
    pass.written = pass.readBack = QString::fromUtf8(kWritten);
    pass.ms = 48;
    StationRecord differs = Record("/dev/ttyUSB1", 2, RecordResult::kDiffers);
    differs.differing = QStringList{QStringLiteral("power"), QStringLiteral("baud")};
    differs.written = differs.readBack = QString::fromUtf8(kWritten);
    differs.ms = 61;
    StationRecord skipped = Record(R"(/dev/serial/by-id/usb-"odd",name)", 1, RecordResult::kSkipped);
    skipped.readBack = QString::fromUtf8(kWritten);
    skipped.ms = 12;
    StationRecord portError = Record("/dev/ttyS0", std::nullopt, RecordResult::kPortError);
    portError.serialNumber = QStringLiteral("A\nB");
    portError.messageCode = QStringLiteral("port_error");
    portError.messageText = QStringLiteral("/dev/ttyS0 is busy, in use by another program");
    StationRecord badReply = Record("/dev/ttyUSB2", std::nullopt, RecordResult::kBadResponse);
    badReply.messageCode = QStringLiteral("bad_checksum");
    badReply.messageText = QStringLiteral("-checksum error");
    badReply.received = QByteArray::fromHex("c9004f0a");
    for (const StationRecord& record : {pass, differs, skipped, portError, badReply}) records.Commit(record);

    EXPECT_TRUE(records.IsPassed(1));
    EXPECT_FALSE(records.IsPassed(2));
    EXPECT_FALSE(records.IsPassed(3));
    EXPECT_EQ(db->Scalar("SELECT reason FROM ids WHERE local_id = 1").toString(), "pass")
        << "a skip changes nothing";
    EXPECT_EQ(db->Scalar("SELECT reason FROM ids WHERE local_id = 2").toString(), "differs");

    std::ostringstream csv;
    WriteRecordsCsv(*db, csv);
    // Each set a cell per parameter: {"band":"433","local_id":1} fills two of the eight.
    const std::string set = "433,,1,,,,,";
    const std::string none = ",,,,,,,";
    const std::string at = "2024-05-01T12:34:56.789Z,line'); DROP TABLE records; --,";
    EXPECT_EQ(csv.str(), kCsvHeader + at + "/dev/ttyUSB0,FT4ABC,1,pass,," + set + "," + set + ",48,,,,,\r\n" +
                             at + "/dev/ttyUSB1,,2,differs,\"power,baud\"," + set + "," + set +
                             ",61,,,,,\r\n" + at + R"("/dev/serial/by-id/usb-""odd"",name",,1,skipped,,)" +
                             none + "," + set + ",12,,,,,\r\n" + at + "/dev/ttyS0,\"A\nB\",,port-error,," +
                             none + "," + none +
                             ",0,port_error,\"/dev/ttyS0 is busy, in use by another program\",,,\r\n" + at +
                             "/dev/ttyUSB2,,,bad-response,," + none + "," + none +
                             ",0,bad_checksum,'-checksum error,c9 00 4f 0a,,\r\n");

    QList<QJsonObject> objects;
    ForEachRecordObject(*db, [&objects](const QJsonObject& object) { objects.append(object); });
    ASSERT_EQ(objects.size(), 5);
    EXPECT_EQ(objects[0]["station"].toString(), kStation);
    EXPECT_TRUE(objects[0]["message_code"].isNull());
    EXPECT_TRUE(objects[0]["received"].isNull());
    EXPECT_EQ(objects[3]["message_text"].toString(), portError.messageText);
    EXPECT_EQ(objects[4]["message_code"].toString(), "bad_checksum");
    EXPECT_EQ(objects[4]["message_text"].toString(), "-checksum error") << "JSON keeps the text as it is";
    EXPECT_EQ(objects[4]["received"].toString(), "c9 00 4f 0a");
    EXPECT_EQ(objects[0]["written"].toObject()["band"].toString(), "433");
    EXPECT_EQ(objects[0]["ms"].toInt(), 48);
    EXPECT_EQ(objects[1]["differing"].toArray(), QJsonArray({"power", "baud"}));
    EXPECT_TRUE(objects[1]["serial_number"].isNull());
    EXPECT_EQ(objects[2]["port"].toString(), skipped.port);
    EXPECT_TRUE(objects[2]["written"].isNull());
    EXPECT_EQ(objects[3]["serial_number"].toString(), "A\nB");
    EXPECT_TRUE(objects[3]["local_id"].isNull());
    EXPECT_EQ(objects[3]["differing"].toArray(), QJsonArray());

    // The failed modules (neither a pass nor a skip) and the IDs spent without a pass, by the same
    // filter; the burnt ID beside the record that spent it.
    const auto failedPorts = [&db](const RecordFilter& filter) {
        QStringList ports;
        ForEachFailedRecord(*db, filter, [&ports](const FailedRecord& r) { ports.append(r.port); });
        return ports;
    };
    EXPECT_EQ(failedPorts({}), QStringList({"/dev/ttyUSB1", "/dev/ttyS0", "/dev/ttyUSB2"}));
    EXPECT_EQ(failedPorts({kStation, {}, {}, {RecordResult::kPortError, RecordResult::kPass}}),
              QStringList({"/dev/ttyS0"}));
    EXPECT_EQ(failedPorts({QStringLiteral("elsewhere"), {}, {}, {}}), QStringList());
    std::vector<BurntId> burnt;
    ForEachBurntId(*db, {}, [&burnt](const BurntId& id) { burnt.push_back(id); });
    ASSERT_EQ(burnt.size(), 1u);
    EXPECT_EQ(burnt[0].localId, 2);
    EXPECT_EQ(burnt[0].reason, "differs");
    EXPECT_EQ(burnt[0].station, kStation);
    EXPECT_EQ(burnt[0].port, "/dev/ttyUSB1");
    EXPECT_EQ(burnt[0].differing, QStringList({"power", "baud"}));
    EXPECT_EQ(StationNames(*db), QStringList({kStation}));
}

// What a spreadsheet would run or a terminal would act on reaches neither; JSON keeps the text.
TEST_P(Records, CsvCellsAreNeitherFormulasNorTerminalControls) {
    const QString station = QStringLiteral("+SUM(1)");
    auto db = Connect(station);
    RecordStore records(*db);
    StationRecord formula = Record(R"(=HYPERLINK("x"))", std::nullopt, RecordResult::kNoReply);
    formula.serialNumber = QString::fromUtf8("\x1b]0;x\x07\x1b[2J@\xc2\x9b");
    StationRecord others = Record("@port", std::nullopt, RecordResult::kNoReply);
    others.serialNumber = QStringLiteral("\tA-1");
    StationRecord minus = Record("-1", std::nullopt, RecordResult::kNoReply);
    minus.serialNumber = QStringLiteral("\rB");
    for (const StationRecord& record : {formula, others, minus}) records.Commit(record);

    std::ostringstream csv;
    WriteRecordsCsv(*db, csv);
    const std::string at = "2024-05-01T12:34:56.789Z,'+SUM(1),";
    const std::string noSets = std::string(16, ',');  // after `differing`, before `ms`
    EXPECT_EQ(csv.str(), kCsvHeader + at +
                             R"csv("'=HYPERLINK(""x"")",\x1b]0;x\x07\x1b[2J@\u009b,,no-reply,)csv" + noSets +
                             ",0,,,,,\r\n" + at + "'@port,'\tA-1,,no-reply," + noSets + ",0,,,,,\r\n" + at +
                             "'-1,\"'\rB\",,no-reply," + noSets + ",0,,,,,\r\n");

    QList<QJsonObject> objects;
    ForEachRecordObject(*db, [&objects](const QJsonObject& object) { objects.append(object); });
    ASSERT_EQ(objects.size(), 3);
    EXPECT_EQ(objects[0]["station"].toString(), station);
    EXPECT_EQ(objects[0]["port"].toString(), formula.port);
    EXPECT_EQ(objects[0]["serial_number"].toString(), formula.serialNumber);
}

TEST_P(Records, StampsTheMomentOfCommitInUtc) {
    auto db = Connect();
    RecordStore records(*db);
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    StationRecord unstamped = Record("/dev/ttyUSB0", std::nullopt, RecordResult::kNoReply);
    unstamped.finishedAt = QDateTime();
    records.Commit(unstamped);
    records.Commit([] {
        StationRecord record = Record("/dev/ttyUSB1", std::nullopt, RecordResult::kBadResponse);
        record.finishedAt = QDateTime(QDate(2024, 5, 1), QTime(14, 0), Qt::OffsetFromUTC, 2 * 3600);
        return record;
    }());
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);

    QSqlQuery rows = db->Run("SELECT finished_at FROM records ORDER BY record_id");
    ASSERT_TRUE(rows.next());
    const QString stamp = rows.value(0).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                    .match(stamp)
                    .hasMatch())
        << stamp.toStdString();
    const QDateTime committed = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    EXPECT_TRUE(before <= committed && committed <= after) << stamp.toStdString();
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toString(), "2024-05-01T12:00:00.000Z");
}

TEST_P(Records, SchemaCarriesItsVersionAndANewerOneIsRefused) {
    {
        auto db = Connect();
        EXPECT_EQ(db->schemaVersion(), kSchemaVersion);
        IdAllocator ids(*db, {1, 3});
        ASSERT_EQ(ids.Lease(StartRun(*db, ids.range()), "h", 1), std::vector<qint64>{1});
    }
    {
        auto db = Connect();
        EXPECT_EQ(db->schemaVersion(), kSchemaVersion);
        EXPECT_EQ(IdAllocator(*db, {1, 3}).Lease(StartRun(*db, {1, 3}), "h", 1), std::vector<qint64>{2})
            << "a second opening keeps what the first stored";
        db->Run("UPDATE schema_version SET version = :v", {{":v", kSchemaVersion + 1}});
    }
    try {
        Connect();
        FAIL() << "a newer schema was taken";
    } catch (const StationError& error) {
        EXPECT_NE(std::string(error.what()).find("newer"), std::string::npos) << error.what();
    }
}

TEST_P(Records, ADatabaseThatCannotBeOpenedSaysWhich) {
    DatabaseUrl missing = url_;
    if (missing.kind == DatabaseUrl::Kind::kSqlite) {
        missing.path += QStringLiteral(".d/no-such-folder/station.db");
    } else {
        missing.database = QStringLiteral("no_such_database");
    }
    try {
        StationDatabase db(missing, QString());
        FAIL() << "opened " << missing.Display().toStdString();
    } catch (const StationError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot open " + missing.Display().toStdString()),
                  std::string::npos)
            << error.what();
    }
}

TEST_P(Records, AReaderWritesNothingAndRefusesWhatHoldsNoStationSchema) {
    auto writer = Connect();
    RecordStore(*writer).Commit(Record("/dev/ttyS0", std::nullopt, RecordResult::kPortError));
    {
        StationDatabase reader(url_, QString(), StationDatabase::Access::kReadOnly);
        int records = 0;
        ForEachRecordObject(reader, [&records](const QJsonObject&) { ++records; });
        EXPECT_EQ(records, 1);
        EXPECT_THROW(reader.Run("DELETE FROM records"), StationError);
    }
    writer->Run("DELETE FROM schema_version");
    try {
        StationDatabase reader(url_, QString(), StationDatabase::Access::kReadOnly);
        FAIL() << "read a database without a schema version";
    } catch (const StationError& error) {
        EXPECT_NE(std::string(error.what()).find("not a station database"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(writer->Scalar("SELECT COUNT(*) FROM schema_version").toInt(), 0) << "the reader made a schema";
}

// A database as version 1 of the station left it, with a module recorded and an ID spent.
QStringList Version1Database(Backend backend) {
    const QString key = backend == Backend::kSqlite ? QStringLiteral("INTEGER") : QStringLiteral("BIGSERIAL");
    return {
        QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"),
        QStringLiteral(
            "CREATE TABLE ids (local_id BIGINT PRIMARY KEY, state TEXT NOT NULL CHECK (state IN "
            "('reserved', 'spent')), reason TEXT, station TEXT NOT NULL, reserved_at TEXT NOT NULL, "
            "spent_at TEXT)"),
        QStringLiteral("CREATE TABLE allocator (name TEXT PRIMARY KEY)"),
        QStringLiteral("INSERT INTO allocator (name) VALUES ('ids') ON CONFLICT DO NOTHING"),
        QStringLiteral(
            "CREATE TABLE records (record_id %1 PRIMARY KEY, finished_at TEXT NOT NULL, station TEXT "
            "NOT NULL, port TEXT NOT NULL, serial_number TEXT, local_id BIGINT, result TEXT NOT NULL "
            "CHECK (result IN ('pass', 'differs', 'no-reply', 'bad-response', 'port-error', "
            "'skipped')), differing TEXT NOT NULL, written TEXT, read_back TEXT, ms BIGINT NOT NULL)")
            .arg(key),
        QStringLiteral("CREATE INDEX records_by_local_id ON records (local_id)"),
        QStringLiteral("INSERT INTO schema_version (version) VALUES (1)"),
        QStringLiteral("INSERT INTO ids VALUES (7, 'spent', 'pass', 'old', '2024-05-01T12:00:00.000Z', "
                       "'2024-05-01T12:00:01.000Z')"),
        QStringLiteral("INSERT INTO records (finished_at, station, port, local_id, result, differing, ms) "
                       "VALUES ('2024-05-01T12:00:01.000Z', 'old', '/dev/ttyUSB0', 7, 'pass', '', 40)"),
    };
}

// A reader exports a database of version 1 as it is; a station brings it to the current version,
// keeping every row, and records reasons in it from then on.
TEST_P(Records, Version1IsReadAsItIsAndMigratedKeepingItsRows) {
    AsAnotherProgram(Version1Database(GetParam()));
    auto exported = [this](StationDatabase& db) {
        QList<QJsonObject> objects;
        ForEachRecordObject(db, [&objects](const QJsonObject& object) { objects.append(object); });
        return objects;
    };
    {
        StationDatabase reader(url_, QString(), StationDatabase::Access::kReadOnly);
        const QList<QJsonObject> objects = exported(reader);
        ASSERT_EQ(objects.size(), 1);
        EXPECT_EQ(objects[0]["local_id"].toInt(), 7);
        EXPECT_TRUE(objects[0]["message_code"].isNull());
        EXPECT_EQ(reader.schemaVersion(), 1) << "a reader migrated";
    }

    auto db = Connect();
    EXPECT_EQ(db->schemaVersion(), kSchemaVersion);
    EXPECT_EQ(IdAllocator(*db, {7, 8}).Lease(StartRun(*db, {7, 8}), "h", 2), std::vector<qint64>{8})
        << "the spent ID stayed spent";
    StationRecord failed = Record("/dev/ttyUSB1", 8, RecordResult::kNoReply);
    failed.messageCode = QStringLiteral("no_reply");
    failed.messageText = QStringLiteral("no reply");
    RecordStore(*db).Commit(failed);
    const QList<QJsonObject> objects = exported(*db);
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(objects[0]["station"].toString(), "old");
    EXPECT_TRUE(objects[0]["message_code"].isNull());
    EXPECT_EQ(objects[1]["message_code"].toString(), "no_reply");
    EXPECT_EQ(db->Scalar("SELECT COUNT(*) FROM stations").toInt(), 1) << "the run that leased above, alone";
    EXPECT_EQ(Connect()->schemaVersion(), kSchemaVersion) << "a second opening migrates nothing";
}

// Another program's database is refused by a station and by a reader before either changes
// anything: no table of ours beside the other program's, and on SQLite not even the journal mode.
// A PostgreSQL database may be shared with other programs: only a table of one of our names counts.
TEST_P(Records, AnotherProgramsDatabaseIsRefusedAsItIs) {
    const bool sqlite = GetParam() == Backend::kSqlite;
    const QString listTables = sqlite ? QStringLiteral("SELECT name FROM sqlite_master ORDER BY name")
                                      : QStringLiteral(
                                            "SELECT table_name FROM information_schema.tables "
                                            "WHERE table_schema = current_schema() ORDER BY table_name");
    const QDir folder = QFileInfo(url_.path).absoluteDir();
    auto contents = [&] {
        if (!sqlite) return std::make_pair(QByteArray(), QStringList());
        QFile file(url_.path);
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return std::make_pair(bytes, folder.entryList(QDir::Files));
    };
    // `words`: why; a file that is no database has no tables to list.
    auto expectRefusedAsItIs = [&](const char* words, bool isDatabase = true) {
        const QStringList tables = isDatabase ? AsAnotherProgram({listTables}) : QStringList();
        const auto before = contents();
        for (const auto access : {StationDatabase::Access::kReadWrite, StationDatabase::Access::kReadOnly}) {
            try {
                StationDatabase db(url_, QString(), access);
                ADD_FAILURE() << "used another program's database";
            } catch (const StationError& error) {
                EXPECT_NE(std::string(error.what()).find(words), std::string::npos) << error.what();
            }
        }
        if (isDatabase) {
            EXPECT_EQ(AsAnotherProgram({listTables}), tables);
        }
        EXPECT_EQ(contents(), before) << "the file or its folder changed";
    };

    AsAnotherProgram({QStringLiteral("CREATE TABLE notes (text TEXT)"),
                      QStringLiteral("CREATE TABLE records (id INTEGER, text TEXT)")});
    expectRefusedAsItIs("not a station database");

    AsAnotherProgram({QStringLiteral("DROP TABLE records")});
    if (sqlite) {
        expectRefusedAsItIs("not a station database");
        QFile text(url_.path);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
        text.write("finished_at,station\r\n");
        text.close();
        expectRefusedAsItIs("file is not a database", false);
    } else {
        EXPECT_EQ(Connect()->schemaVersion(), kSchemaVersion)
            << "refused a database shared with another program";
    }
}

QV880_FOR_EACH_BACKEND(Records);

}  // namespace
