#pragma once

struct AppState;

// Only one drive window is open at a time. childOpen guards the rule;
// windowOpen(n) lets a command for the already open window do nothing.
enum class DriveWindowDecision {
    Show,            // childOpen has been set: show the window
    PortNotOpen,     // "Please configure COM first!"
    OtherWindowOpen, // "Please shut down the other window first!"
    AlreadyOpen,     // the window is the open one: nothing happens
};

DriveWindowDecision applyDriveWindowRule(AppState &state, bool portOpen, int window);

// The property, true on a drive window shown without the rule (toolbar
// button 2, a support bundle's parameters): it did not set childOpen, so its
// close leaves the mark to the window that did. A window the rule shows
// holds the mark and clears it when it closes.
inline constexpr char leavesDriveWindowMarkProperty[] = "leavesDriveWindowMark";
