#pragma once

#include <QtGlobal>

// A fault the simulated drive applies to its replies.
struct Fault {
    enum class Kind {
        None,           // answer normally (lets replies pass in a queue)
        Drop,           // carry out the request, send nothing
        Delay,          // answer `value` ms late
        Damage,         // flip bits of byte `value` so the checksum fails
        ForeignAddress, // answer as drive address `value`, with a valid checksum
        StrayByte,      // one extra byte `value` after the reply
        Split,          // chunks of `value` bytes with `gapMs` of silence between them
        Exception,      // refuse the request with exception code `value`
        Vanish,         // the port goes away instead of answering
    };

    Kind kind = Kind::None;
    int value = 0;
    int gapMs = 0;
    int count = 1;      // replies it applies to when queued
    // When set, a queued fault waits at the front of the queue for a write
    // (function 6) of this register and value; other requests pass it by.
    int writeRegister = -1;
    int writeValue = -1;

    static Fault pass() { return {}; }
    static Fault drop() { return {Kind::Drop}; }
    static Fault delay(int ms) { return {Kind::Delay, ms}; }
    static Fault damage(int byteIndex = 3) { return {Kind::Damage, byteIndex}; }
    static Fault foreignAddress(int address = 2) { return {Kind::ForeignAddress, address}; }
    static Fault strayByte(int byte = 0) { return {Kind::StrayByte, byte}; }
    static Fault split(int chunkBytes, int gapMs) { return {Kind::Split, chunkBytes, gapMs}; }
    static Fault exception(int code = 4) { return {Kind::Exception, code}; }
    static Fault vanish() { return {Kind::Vanish}; }

    Fault onWrite(int reg, int value) const
    {
        Fault f = *this;
        f.writeRegister = reg;
        f.writeValue = value;
        return f;
    }
    Fault times(int n) const
    {
        Fault f = *this;
        f.count = n;
        return f;
    }
};
