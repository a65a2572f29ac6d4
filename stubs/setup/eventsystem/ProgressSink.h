#pragma once
// The progress interface a control hands out (NativeControl::GetProgressSink)
// to the handler that moves it when progress events arrive.
#include <cstdint>

class ProgressSink {
public:
    virtual void SetRange(int32_t minimum, int32_t maximum) = 0;
    virtual void SetPos(int32_t position) = 0;
    // The minimum when lowLimit is true, else the maximum.
    virtual int32_t GetRange(bool lowLimit) = 0;
    virtual int32_t GetPos() = 0;

protected:
    // Sinks belong to their controls and are never deleted through this.
    ~ProgressSink() = default;
};
