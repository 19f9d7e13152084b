#pragma once

#include "display/program.h"

namespace player {

// Where a run goes when it is not shown to a person: each exporter, --framehash and --verify.
// The one driver, feed_sink(), computes the selection and calls, in this order:
//
//   boundary()  once for each selected boundary, in increasing order, with the machine as the
//               program left it at that boundary. The machine changes after the call returns,
//               so a sink keeps what it needs, never a reference into it.
//   end()       once, after the last selected boundary, only when the selection reaches the
//               program's end. The machine then holds what the program left: the text screen,
//               the cursor and the exit status.
//   finish()    last, only when every call before it succeeded: the sink completes its result
//               (a trailer, the rename into place).
//
// Any call may throw (Failure, Interrupted, ReaderGone); the driver then calls nothing more
// and the sink is destroyed without finish(): its destructor discards what it began, so that
// nothing partial is left.
class FrameSink {
  public:
    virtual ~FrameSink() = default;

    virtual void boundary(const vga::Machine& machine, const vga::FrameInfo& frame) = 0;
    virtual void end(const vga::Machine& machine) = 0;
    virtual void finish() = 0;
};

} // namespace player
