#pragma once

#include <QtGlobal>

// While it lives, no file of this process grows beyond the given size: a write past it fails as on
// a full disk (the signal such a write raises is ignored meanwhile). Only where the system has such
// limits; Supported() says so.
class TFileSizeCap
{
public:
    explicit TFileSizeCap(qint64 bytes);
    ~TFileSizeCap();
    TFileSizeCap(const TFileSizeCap &) = delete;
    TFileSizeCap &operator=(const TFileSizeCap &) = delete;

    static bool Supported();

private:
    quint64 FOldLimit = 0;
    void (*FOldHandler)(int) = nullptr;
};
