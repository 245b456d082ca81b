// The one table of a job's ends holds together with what reads it: a row per result in order, the
// command line's statuses, and a station record's results.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "job/job_outcome.h"
#include "station/record_store.h"
#include "tools/cli/exit_status.h"

namespace {

TEST(OutcomeTable, EveryResultHasItsRowAndEveryColumnAgreesWithItsReader) {
    const std::vector<JobOutcome>& outcomes = JobOutcomes();
    std::set<std::string> codes;
    std::set<std::string> records;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const JobOutcome& row = outcomes[i];
        EXPECT_EQ(static_cast<std::size_t>(row.result), i) << row.code << ": rows in the order of JobResult";
        EXPECT_TRUE(codes.insert(row.code).second) << row.code << " twice";
        EXPECT_STRNE(ExitStatusWord(row.exitStatus), "failed") << row.code << ": a status the tool knows";
        EXPECT_STREQ(ExitStatusWord(row.exitStatus), row.word) << row.code;
        EXPECT_STRNE(row.english, "");
        EXPECT_STRNE(row.chinese, "");
        if (row.record) {
            EXPECT_TRUE(RecordResultOfWord(QLatin1String(row.record))) << row.record << " is no record result";
            records.insert(row.record);
        }
    }
    EXPECT_EQ(outcomes.back().result, JobResult::kNotSaved) << "a result without a row";
    // Every record result but a skip (which is no job's end) comes from one row.
    EXPECT_EQ(records.size() + 1, kRecordResultCount);
}

}  // namespace
