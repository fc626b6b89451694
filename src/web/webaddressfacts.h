#pragma once

#include "web/webaddressrule.h"

// The board's own answers for the address rule: real paths through the share's workers (the
// folder may be a share that stops answering), host names through the system's resolver on
// worker threads of their own. The rule is asked on the user-interface thread, so each answer is
// waited for a few seconds at most; a name whose lookup is still out, or that could not be
// looked up in time, is refused meanwhile. Answers are kept a minute.
TWebAddressFacts systemWebAddressFacts();
