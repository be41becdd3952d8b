#pragma once

#include <atomic>
#include <memory>

class ReadLane;

// Holds the read lane (ReadLane, or the lane given) busy from construction
// until destruction, so that what is asked of it meanwhile queues behind this
// job. Needs an open database.
class BusyReadLane {
public:
    BusyReadLane();
    explicit BusyReadLane(ReadLane& lane);
    ~BusyReadLane();

    BusyReadLane(const BusyReadLane&) = delete;
    BusyReadLane& operator=(const BusyReadLane&) = delete;

private:
    std::shared_ptr<std::atomic<bool>> m_release = std::make_shared<std::atomic<bool>>(false);
};
