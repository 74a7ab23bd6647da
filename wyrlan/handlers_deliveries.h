// Handlers of the delivery functions: counts and ordinals (all, uncleared, filtered, not
// logged), records, locks, clears, acknowledgements, the client's own fields, and the deliveries
// a client opens and ends itself.
#pragma once

#include "wyrlan/handler_api.h"

namespace wyrlan {

WYRLAN_HANDLER(GetDeliveriesCount)
WYRLAN_HANDLER(GetDeliveryByOrdinal)
WYRLAN_HANDLER(GetAllDeliveriesCount)
WYRLAN_HANDLER(GetAllDeliveryByOrdinal)
WYRLAN_HANDLER(GetDeliveriesCountFiltered)
WYRLAN_HANDLER(GetDeliveryIDByOrdinalFiltered)
WYRLAN_HANDLER(GetDeliveriesCountFilteredEx)
WYRLAN_HANDLER(GetDeliveryIDByOrdinalFilteredEx)
WYRLAN_HANDLER(GetDeliveriesCountNotLogged)
WYRLAN_HANDLER(GetDeliveryIDByOrdinalNotLogged)
WYRLAN_HANDLER(AckDeliveryDBLog)
WYRLAN_HANDLER(GetDeliveriesCountNotVolLogged)
WYRLAN_HANDLER(GetDeliveryIDByOrdinalNotVolLogged)
WYRLAN_HANDLER(AckDeliveryVolLog)
WYRLAN_HANDLER(GetDeliverySummary)
WYRLAN_HANDLER(GetDeliverySummaryEx2)
WYRLAN_HANDLER(GetDeliverySummaryEx3)
WYRLAN_HANDLER(GetDeliverySummaryEx4)
WYRLAN_HANDLER(GetDeliveryProperties)
WYRLAN_HANDLER(GetDeliveryPropertiesEx)
WYRLAN_HANDLER(GetDeliveryPropertiesEx2)
WYRLAN_HANDLER(GetDeliveryPropertiesEx3)
WYRLAN_HANDLER(GetDeliveryPropertiesEx4)
WYRLAN_HANDLER(SetDeliveryProperties)
WYRLAN_HANDLER(SetDeliveryPropertiesEx)
WYRLAN_HANDLER(SetDeliveryPropertiesEx2)
WYRLAN_HANDLER(SetDeliveryPropertiesEx3)
WYRLAN_HANDLER(SetDeliveryPropertiesEx4)
WYRLAN_HANDLER(LockDelivery)
WYRLAN_HANDLER(UnlockDelivery)
WYRLAN_HANDLER(ClearDelivery)
WYRLAN_HANDLER(LockAndClearDelivery)
WYRLAN_HANDLER(GetDuration)
WYRLAN_HANDLER(SetDeliveryExt)
WYRLAN_HANDLER(GetDeliveryExt)
WYRLAN_HANDLER(SetNextDeliveryID)
WYRLAN_HANDLER(ExternalStartDelivery)
WYRLAN_HANDLER(ExternalEndDelivery)

}  // namespace wyrlan
