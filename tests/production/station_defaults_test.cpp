// The default station database: the machine's folder where this user may write in it, the
// user's own otherwise; its folder made when missing, and a new file in the machine's folder
// writable for the folder's group.
#include "production/station_defaults.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

TEST(DefaultDatabase, IsTheMachinesWhereThisUserMayWriteElseTheUsers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString machine = dir.filePath("var/lib/qv880");
    const QString user = dir.filePath("home/.local/share/qv880");
    EXPECT_EQ(DefaultDatabaseFolder(machine, user), user) << "no machine folder";
    EXPECT_EQ(DefaultDatabaseFolder(QString(), user), user) << "a system without one";
    ASSERT_TRUE(QDir().mkpath(machine));
    EXPECT_EQ(DefaultDatabaseFolder(machine, user), machine);
    EXPECT_TRUE(QFileInfo(DefaultDatabaseUrl().mid(7)).isAbsolute()) << DefaultDatabaseUrl().toStdString();
    EXPECT_TRUE(DefaultDatabaseUrl().endsWith("/station.db")) << DefaultDatabaseUrl().toStdString();

    QString errors;
    ASSERT_TRUE(PrepareDatabaseFolder(user + "/station.db", machine, errors)) << errors.toStdString();
    EXPECT_TRUE(QFileInfo(user).isDir()) << "the user's folder is made";
    EXPECT_FALSE(QFileInfo::exists(user + "/station.db")) << "the file is the database's to make";

    ASSERT_TRUE(PrepareDatabaseFolder(machine + "/station.db", machine, errors)) << errors.toStdString();
    const QFileInfo shared(machine + "/station.db");
    EXPECT_TRUE(shared.isFile());
    EXPECT_TRUE(shared.permissions() & QFile::WriteGroup) << "every operator of the group writes in it";

    ASSERT_TRUE(QFile(dir.filePath("a-file")).open(QIODevice::WriteOnly));
    EXPECT_FALSE(PrepareDatabaseFolder(dir.filePath("a-file/qv880/station.db"), machine, errors));
    EXPECT_TRUE(errors.contains("cannot make the folder")) << errors.toStdString();
}

}  // namespace
