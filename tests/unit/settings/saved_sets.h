// The two parameter sets that the saver writes in turn.
#pragma once

#include "protocol/frames.h"

inline const RFSettings kSavedSets[2] = {
    RFSettings{"434.0", 1, 12345, 54321, 2, 3, 1, 0},
    RFSettings{"915.5", 2, 7, 4294967295u, 0, 7, 4, 2},
};
