/*
 * Keeps two on/off settings in step with the matrix by request and reply: the checked flags change
 * when an awaited reply arrives, not at the click. readBoth() sends the IR query, and its reply
 * sets off the beep query. A click sends a set request and counts it as pending, or sends a read
 * when the setting is not known. handleReply() closes the waits, updates the flags and publishes
 * the outcomes, and endWaits() does the publishing for whatever is left unanswered.
 */
#include "general/SwitchSettings.h"

#include "link/Protocol.h"

namespace tessaroute {

using namespace protocol;

namespace {

std::string onOff(bool on) {
    return on ? "on" : "off";
}

}  // namespace

SwitchSettings::SwitchSettings(Timers& timers, Io io) : io_(std::move(io)), waits_(timers, {}) {}

void SwitchSettings::readBoth() {
    sendRead(kIrRead);
}

void SwitchSettings::sendRead(Wait wait) {
    io_.send(
        CommandFrame::build({kStatusGroup, wait == kIrRead ? kIrSettingQuery : kBeepSettingQuery, 0x00}));
    waits_.await(wait);
}

void SwitchSettings::clicked(Box box) {
    const bool ir = box == Box::Ir;
    // The click is spent on the read: its reply shows the setting, and switching it takes another
    // click.
    if (!known(box)) {
        sendRead(ir ? kIrRead : kBeepRead);
        return;
    }
    io_.send(
        CommandFrame::build({ir ? kIrGroup : kBeepGroup, kSwitchSet, checked(box) ? kDisable : kEnable}));
    // The count tells handleReply() whether further confirmations are still to come, and lets
    // endWaits() publish one outcome for each request.
    ++(ir ? pendingIrSets_ : pendingBeepSets_);
    waits_.await(ir ? kIrSet : kBeepSet);
}

void SwitchSettings::notSent(Box box) {
    publish(box == Box::Ir ? kIrSet : kBeepSet, OutcomeKind::NotSent, kLinkNotOpen);
}

void SwitchSettings::publish(Wait wait, OutcomeKind kind, std::string detail) {
    const bool ir = wait == kIrRead || wait == kIrSet;
    io_.publish(ir ? Operation::Ir : Operation::Beep, kind, std::move(detail));
}

void SwitchSettings::endWaits(OutcomeKind kind, const std::string& detail) {
    // Reads are not counted, so a waiting read gives one outcome, while two pending IR sets give
    // two.
    for (Wait read : {kIrRead, kBeepRead})
        if (waits_.waiting(read)) publish(read, kind, detail);
    for (int n = 0; n < pendingIrSets_; ++n) publish(kIrSet, kind, detail);
    for (int n = 0; n < pendingBeepSets_; ++n) publish(kBeepSet, kind, detail);
    pendingIrSets_ = pendingBeepSets_ = 0;
    waits_.stopAll();
}

bool SwitchSettings::handleReply(const CommandFrame& frame, bool tcp) {
    const std::uint8_t value = frame[kValueByte];
    if (frame.group() == kStatusGroup && frame.command() == kIrSettingQuery) {
        // The port byte is tested before take(), so over TCP a frame with a non-zero one is
        // reported as unexpected and leaves the wait open for the real reply.
        if ((tcp && frame[kPortByte] != 0x00) || !waits_.take(kIrRead)) {
            io_.unexpected(frame);
            return true;
        }
        irChecked_ = value != kOff;
        irKnown_ = true;
        publish(kIrRead, OutcomeKind::Done, onOff(irChecked_));
        // This follows every accepted IR read, also one that a click on the IR box sent.
        sendRead(kBeepRead);
        return true;
    }
    if (frame.group() == kStatusGroup && frame.command() == kBeepSettingQuery) {
        if (!waits_.take(kBeepRead)) {
            io_.unexpected(frame);
            return true;
        }
        beepChecked_ = value != kOff;
        beepKnown_ = true;
        publish(kBeepRead, OutcomeKind::Done, onOff(beepChecked_));
        return true;
    }
    if (frame.command() == kSwitchSet && (frame.group() == kIrGroup || frame.group() == kBeepGroup)) {
        const bool ir = frame.group() == kIrGroup;
        const Wait wait = ir ? kIrSet : kBeepSet;
        int& pending = ir ? pendingIrSets_ : pendingBeepSets_;
        if (!waits_.take(wait)) {
            io_.unexpected(frame);
            return true;
        }
        // Each confirmation answers one of the requests sent.
        if (--pending > 0) waits_.await(wait);
        bool& box = ir ? irChecked_ : beepChecked_;
        const bool wasKnown = ir ? irKnown_ : beepKnown_;
        // A refusal has used up a pending request too, as the count was lowered above. The flag
        // stays as it was, and that value is what gets reported.
        if (value != kDone) {
            publish(wait, OutcomeKind::Refused, onOff(box));
            return true;
        }
        // A confirmed change of a setting not known tells nothing of the new value.
        if (wasKnown) box = !box;
        publish(wait, OutcomeKind::Done, wasKnown ? onOff(box) : std::string());
        return true;
    }
    return false;
}

}  // namespace tessaroute
