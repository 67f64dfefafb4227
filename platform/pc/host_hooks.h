// What the machine hands to the host that runs it: frames (FrameSink, from the VGA), sound
// (AudioSink, from the mixer), console text (TextSink, from DOS), and regular chances to hold
// machine time to wall time and to feed input. Every hook runs on the one thread of the machine,
// between two platform operations. A hook may end the run by throwing PowerOff.
#pragma once

#include "platform/pc/firmware/text_console.h"
#include "platform/pc/frame.h"
#include "platform/pc/sound/audio_out.h"
#include "platform/pc/time.h"

namespace pc {

class HostHooks : public FrameSink, public AudioSink, public TextSink {
public:
    // Called every sync period of machine time (Machine::SetSyncPeriod).
    virtual void OnSync(TimeNs /*now_ns*/) {}
};

}  // namespace pc
