// What the forecourt must not lose, kept as the store's live records (Store::PutLive): every
// retained delivery, each hose's totals and periods, each tank's readings and the next delivery
// ID. A Batch collects the records of one change and Commit writes them as one write, so that a
// delivery's completion, its hose's totals and its tank's volume are durable together or not at
// all. Records hold their fields in a fixed order; fields added later go at the end and read as
// their defaults from older records.
#pragma once

#include <cstdint>
#include <vector>

#include "wyrlan/forecourt/delivery.h"
#include "wyrlan/forecourt/hose.h"
#include "wyrlan/forecourt/tank.h"
#include "wyrlan/store/store.h"

namespace wyrlan::forecourt {

class Ledger {
public:
    enum Kind : int32_t { kDeliveries = 1, kHoses = 2, kTanks = 3, kCounters = 4 };

    explicit Ledger(store::Store& store) : store_(store) {}

    class Batch {
    public:
        void Put(const Delivery& d);
        void Put(const Hose& h);
        void Put(const Tank& t);
        void PutNextDeliveryId(int32_t next);
        void RemoveDelivery(int32_t id);
        bool Empty() const { return records_.empty(); }

    private:
        friend class Ledger;
        std::vector<store::Store::LiveRecord> records_;
    };

    // Writes the batch (emptied either way); false when the store refused it.
    bool Commit(Batch& batch);

    std::vector<Delivery> LoadDeliveries();
    // Fill the live parts of `h` and `t` (their configuration stays); false when none is kept.
    bool LoadHose(Hose& h);
    bool LoadTank(Tank& t);
    int32_t LoadNextDeliveryId();

    // A delivery record and back.
    static std::vector<Value> Encode(const Delivery& d);
    static Delivery DecodeDelivery(int32_t id, const std::vector<Value>& v);

private:
    store::Store& store_;
    std::vector<store::Store::LiveRecord> hoses_, tanks_;
    bool loaded_ = false;
    void LoadAll();
    // The fields kept for `id` among `records` (loaded first), or nullptr.
    const std::vector<Value>* Kept(const std::vector<store::Store::LiveRecord>& records,
                                   int32_t id);
};

}  // namespace wyrlan::forecourt
