// The station and production tests need an application object (Qt loads its SQL drivers through it,
// queued calls run in its loop) and stop the shared PostgreSQL cluster before it goes.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/support/postgres_cluster.h"

namespace {

class StopCluster : public testing::Environment {
public:
    void TearDown() override { PostgresCluster::StopShared(); }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new StopCluster);
    return RUN_ALL_TESTS();
}
