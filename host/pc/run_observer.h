// What the core tells about its run (platform.h's notes), for the program around it.
// Each call has an empty default, so that an observer takes only what it needs.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace host {

class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void Run(const platform::RunNote&) {}
    virtual void ScanPosition(int32_t /*lba*/, int32_t /*lastLba*/) {}
    virtual void FatRow(const platform::FatRowNote&) {}
    virtual void ScanDone(int32_t /*unreadableCount*/) {}
    virtual void Examination(const platform::ExaminationNote&) {}
    virtual void PairPosition(int32_t /*pair*/, int32_t /*pairCount*/) {}
    virtual void PairClass(int32_t /*pair*/, platform::PairClass) {}
    virtual void UnreadableCandidate(int32_t /*lba*/) {}
    virtual void SectorWrite(const platform::SectorWriteNote&) {}
    virtual void RepairDone(int32_t /*repairedCount*/) {}
};

}  // namespace host
