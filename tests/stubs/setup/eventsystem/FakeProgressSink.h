/*
 * Stores the range and position exactly as handed over, without clamping, and leaves the fields
 * public, so a test can preset them and tell repeated position updates from a single one.
 */
#pragma once
// A progress sink over plain numbers that counts its position changes.
#include "stubs/setup/eventsystem/ProgressSink.h"

class FakeProgressSink : public ProgressSink {
public:
    void SetRange(int32_t low, int32_t high) override {
        minimum = low;
        maximum = high;
    }
    void SetPos(int32_t value) override {
        position = value;
        ++setPosCalls;
    }
    int32_t GetRange(bool lowLimit) override { return lowLimit ? minimum : maximum; }
    int32_t GetPos() override { return position; }

    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t position = 0;
    int setPosCalls = 0;
};
