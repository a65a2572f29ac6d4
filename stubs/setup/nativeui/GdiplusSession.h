#pragma once
// Starts GDI+ once per process; GDI+ is shut down at process exit.
class GdiplusSession {
public:
    // Starts GDI+ on the first call; later calls do nothing. No result.
    static void Start();

private:
    GdiplusSession();
    ~GdiplusSession();
    unsigned long token_ = 0;
    bool started_ = false;
};
