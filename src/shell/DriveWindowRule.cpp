#include "shell/DriveWindowRule.h"

#include "shell/AppState.h"

DriveWindowDecision applyDriveWindowRule(AppState &state, bool portOpen, int window)
{
    if (!portOpen)
        return DriveWindowDecision::PortNotOpen;
    if (!state.childOpen) {
        state.childOpen = true;
        return DriveWindowDecision::Show;
    }
    // Only the current-loop and system configuration windows ever set their
    // windowOpen flag, so for the others any open drive window counts as "other".
    const bool known = window >= 1 && window < int(state.windowOpen.size());
    if (!known || !state.windowOpen[window])
        return DriveWindowDecision::OtherWindowOpen;
    return DriveWindowDecision::AlreadyOpen;
}
