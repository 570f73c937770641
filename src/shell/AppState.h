#pragma once

#include <array>

// Shared application state: which drive window is open.
struct AppState {
    bool childOpen = false;                 // a drive window is open
    std::array<bool, 6> windowOpen {};      // indices 1-5: 1 current loop, 3 system config, 4 error trace, 5 parameters

    enum DriveWindow { CurrentLoop = 1, SystemConfig = 3, ErrorTrace = 4, Parameters = 5 };
};
