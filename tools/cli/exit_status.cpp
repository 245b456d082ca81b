#include "tools/cli/exit_status.h"

int WorseExitStatus(int a, int b) {
    auto rank = [](int status) { return status == kExitNotSaved ? 1 : status; };
    return rank(a) >= rank(b) ? a : b;
}

const char* ExitStatusWord(int status) {
    switch (status) {
        case kExitVerified:
            return "ok";
        case kExitNoReply:
            return "no reply";
        case kExitDiffers:
            return "differs";
        case kExitBadResponse:
            return "bad response";
        case kExitPortError:
            return "port error";
        case kExitNotSaved:
            return "not saved";
        case kExitUsage:
            return "refused";
        default:
            return "failed";
    }
}
