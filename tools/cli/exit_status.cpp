#include "tools/cli/exit_status.h"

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
        case kExitUsage:
            return "refused";
        default:
            return "failed";
    }
}
