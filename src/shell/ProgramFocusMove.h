#pragma once

// Marks focus moves the program makes (hiding, disabling or showing controls,
// a window becoming enabled) while it lives. A box that commits its entry
// when the user leaves it commits nothing for focus that came this way.
class ProgramFocusMove {
public:
    ProgramFocusMove() { ++s_depth; }
    ~ProgramFocusMove() { --s_depth; }
    ProgramFocusMove(const ProgramFocusMove &) = delete;
    ProgramFocusMove &operator=(const ProgramFocusMove &) = delete;

    static bool active() { return s_depth > 0; }

private:
    static inline int s_depth = 0;
};
