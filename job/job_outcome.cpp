/*
 * Holds one table row for each way a job can end and answers lookups from it. A result's numeric
 * value is its row index, so the rows must stand in the order of the enumerators, counted from
 * zero. The step words and the choice of the message that explains a failure stand apart from the
 * table.
 */
#include "job/job_outcome.h"

const std::vector<JobOutcome>& JobOutcomes() {
    // The exit statuses are tools/cli/exit_status.h's; a test holds the two together.
    static const std::vector<JobOutcome> outcomes = {
        {JobResult::kVerified, "ok", "ok", 0, "pass", "written and verified", "写入并校验成功"},
        {JobResult::kDiffers, "differs", "differs", 3, "differs",
         "the module reads back other values than it acknowledged", "回读参数与写入不一致"},
        {JobResult::kNoReply, "no-reply", "no reply", 2, "no-reply", "nothing came back within the reply limit",
         "模块无应答"},
        {JobResult::kBadResponse, "bad-response", "bad response", 4, "bad-response",
         "a reply with a wrong checksum or first byte, or bytes that made no whole reply", "模块应答错误"},
        {JobResult::kPortError, "port-error", "port error", 5, "port-error", "the port could not be opened, or failed",
         "串口打开失败或出错"},
        {JobResult::kRefused, "refused", "refused", 64, nullptr, "values the module must not be sent; nothing was sent",
         "参数不可写入模块，未发送"},
        {JobResult::kInterrupted, "interrupted", "interrupted", 130, nullptr,
         "ended from outside before the exchange did", "操作被中断"},
        {JobResult::kNotSaved, "not-saved", "not saved", 6, nullptr,
         "written and verified, but the acknowledged set could not be kept", "已写入并校验，但设置未能保存"},
    };
    return outcomes;
}

// Nothing compares the row's own result field with the argument, so a misplaced row would answer
// for another result. A value past the last row makes at() throw std::out_of_range.
const JobOutcome& OutcomeOf(JobResult result) { return JobOutcomes().at(static_cast<std::size_t>(result)); }

const char* JobResultWord(JobResult result) { return OutcomeOf(result).code; }

const char* JobStepWord(JobStep step) {
    switch (step) {
        case JobStep::kOpening:
            return "opening";
        case JobStep::kReading:
            return "reading";
        case JobStep::kWaitingForId:
            return "waiting-for-id";
        case JobStep::kWriting:
            return "writing";
        case JobStep::kVerifying:
            return "verifying";
        case JobStep::kCommitting:
            break;
    }
    // Serves kCommitting, which breaks out of the switch, and a value outside the enumerators. The
    // switch has no default, so a compiler can warn when a new step is left out.
    return "committing";
}

// Order decides: from a note, a port error and a save error it picks the port error. The pointer
// leads into the caller's vector and is valid while that stays alive and unchanged.
const JobMessage* FirstProblem(const std::vector<JobMessage>& messages) {
    for (const JobMessage& message : messages) {
        if (!message.note) return &message;
    }
    return nullptr;
}
