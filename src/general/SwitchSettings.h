#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "link/CommandFrame.h"
#include "link/Timers.h"
#include "page/GuardedExchange.h"
#include "page/Outcome.h"

namespace tessaroute {

// The beep and IR switches of the "General" page: each setting as the matrix last reported or
// confirmed it, and the reads and sets that learn or change it. No timer guards them: an answer
// counts only while one is awaited, and whoever ends the link ends what still waits.
class SwitchSettings {
  public:
    enum class Box { Beep, Ir };

    // What the part needs of its page.
    struct Io {
        std::function<void(const CommandFrame&)> send;
        std::function<void(Operation, OutcomeKind, std::string detail)> publish;
        std::function<void(const CommandFrame&)> unexpected;
    };

    SwitchSettings(Timers& timers, Io io);

    // The IR setting is read, then the beep setting.
    void readBoth();
    // The box was clicked on a ready link. The box keeps the matrix's last known setting until
    // the matrix confirms the change; a setting not known is read first, as which way to switch
    // is not known either.
    void clicked(Box box);
    // The click found no link.
    void notSent(Box box);
    // True for a frame of the switches, acted on or not.
    bool handleReply(const CommandFrame& frame, bool tcp);
    // Every read and set still waiting ends unanswered, each with its outcome.
    void endWaits(OutcomeKind kind, const std::string& detail);
    // The matrix may change its settings while the link is down: both are to be read anew.
    void forget() { beepKnown_ = irKnown_ = false; }

    bool checked(Box box) const { return box == Box::Ir ? irChecked_ : beepChecked_; }
    // False from a lost link until the matrix reports the setting again.
    bool known(Box box) const { return box == Box::Ir ? irKnown_ : beepKnown_; }

  private:
    enum Wait { kIrRead = 1, kBeepRead, kIrSet, kBeepSet };

    void sendRead(Wait wait);
    void publish(Wait wait, OutcomeKind kind, std::string detail);

    Io io_;
    GuardedExchange waits_;
    // Set requests of each box sent and not yet confirmed: each confirmation answers one.
    int pendingIrSets_ = 0;
    int pendingBeepSets_ = 0;
    bool beepChecked_ = false;
    bool irChecked_ = false;
    bool beepKnown_ = true;
    bool irKnown_ = true;
};

}  // namespace tessaroute
