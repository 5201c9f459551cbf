#pragma once

#include "Bs2Simulator.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace bs2sim {

// The faults waiting for requests. Each request takes the delays that match it and at most one
// other fault; a fault given a number of times is used up after that many requests.
class FaultPlan
{
public:
    struct Hit
    {
        int delayMs = 0;
        std::optional<FaultKind> kind; // a fault other than a delay
        int value = 0;
    };

    void add(const Fault &fault);
    void clear();
    Hit take(const std::string &apiPath);

private:
    std::mutex FMutex;
    std::vector<Fault> FFaults;
};

} // namespace bs2sim
