#pragma once

namespace zelk {

// Lets the calling thread (and the threads it starts from now on) yield to
// the rest of the program: for work nobody waits for, done in the
// background. Failing to lower it changes nothing else.
void LowerThisThreadsPriority();

}  // namespace zelk
