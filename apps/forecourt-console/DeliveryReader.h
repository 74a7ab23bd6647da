// Reads the current and stacked deliveries the server holds for a pump and hands each to the
// pump's tile (the component's GetDeliverySummaryEx2 offers the record it reads to the tile),
// so that the tile and everything following it learn the deliveries made while nobody watched.
#pragma once

#include <cstdint>

#include "controls/Quendril.h"

namespace console {

// 0 when every delivery of the pump was read (also when it has none); else the failing result.
int32_t OfferPumpDeliveries(Varnel::Quendril& component, int32_t pumpId);

}  // namespace console
