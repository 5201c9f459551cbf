/*
 * Keeps the faults in the order added and gives each request the sum of its matching delays plus
 * the first matching fault of another kind.
 */
#include "FaultPlan.h"

namespace bs2sim {

void FaultPlan::add(const Fault &fault)
{
    std::lock_guard<std::mutex> lock(FMutex);
    FFaults.push_back(fault);
}

void FaultPlan::clear()
{
    std::lock_guard<std::mutex> lock(FMutex);
    FFaults.clear();
}

FaultPlan::Hit FaultPlan::take(const std::string &apiPath)
{
    std::lock_guard<std::mutex> lock(FMutex);
    Hit hit;
    for (auto fault = FFaults.begin(); fault != FFaults.end();) {
        const bool matches = apiPath.compare(0, fault->pathPrefix.size(), fault->pathPrefix) == 0;
        const bool isDelay = fault->kind == FaultKind::Delay;
        // A fault passed over here is not counted down and waits for a later request.
        if (!matches || (!isDelay && hit.kind)) {
            ++fault;
            continue;
        }
        if (isDelay) {
            hit.delayMs += fault->value;
        } else {
            hit.kind = fault->kind;
            hit.value = fault->value;
        }
        // A negative count is never lowered, so that fault stays until clear().
        if (fault->times > 0 && --fault->times == 0)
            fault = FFaults.erase(fault);
        else
            ++fault;
    }
    return hit;
}

} // namespace bs2sim
