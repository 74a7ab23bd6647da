// Every getter the forecourt answers from a record, and every event record it pushes, finds
// each of its fields in the record by name: a field the record lacks would go out as zero.
#include "wyrlan/forecourt/tests/model_fixture.h"

namespace wyrlan::forecourt::testing {
namespace {

using F = store::FunctionId;
namespace api = quendril::api;

// Names each out-param of `f` whose field, by FieldOfParam, the bag lacks; an empty result means
// every out-value would be filled.
std::vector<std::string> Missing(const Bag& b, F f) {
    std::vector<std::string> missing;
    for (const api::ParamInfo& p : api::ParamsOf(api::Info(f)))
        if (p.dir == api::Dir::kOut && !b.Find(FieldOfParam(p.name))) missing.emplace_back(p.name);
    return missing;
}

TEST_F(ModelTest, GettersAndEventRecordsFindEveryField) {
    // A finished 2 L delivery on pump 1, hose 1 gives the pump, delivery and tank records real
    // values to check.
    const int32_t id = Deliver(1, 1, 2.0);
    const Bag pump = model_->PumpBag(P(1));
    const Bag delivery = model_->DeliveryBag(model_->Deliveries().at(id));
    const Bag tank = model_->TankBag(T(1));
    Bag ext, period;
    ASSERT_EQ(model_->GetDeliveryExt(id, ext), 0);
    ASSERT_EQ(model_->GetPeriod(1, 1, period), 0);
    const std::pair<const Bag*, std::vector<F>> getters[] = {
        {&pump, {F::GetPumpStatus, F::GetPumpStatusEx, F::GetPumpStatusEx2}},
        {&delivery,
         {F::GetPumpDeliveryProperties, F::GetPumpDeliveryPropertiesEx,
          F::GetPumpDeliveryPropertiesEx3, F::GetPumpDeliveryPropertiesEx4, F::GetDeliverySummary,
          F::GetDeliverySummaryEx2, F::GetDeliverySummaryEx3, F::GetDeliverySummaryEx4,
          F::GetDeliveryProperties, F::GetDeliveryPropertiesEx, F::GetDeliveryPropertiesEx2,
          F::GetDeliveryPropertiesEx3, F::GetDeliveryPropertiesEx4}},
        {&ext, {F::GetDeliveryExt}},
        {&period, {F::GetPeriod}},
    };
    // Every version of a getter answers from the same bag, so each function's out-params are
    // checked against it.
    for (const auto& [bag, functions] : getters) {
        for (F f : functions)
            EXPECT_EQ(Missing(*bag, f), std::vector<std::string>{}) << api::Info(f).name;
    }
    const std::pair<int16_t, const Bag*> records[] = {
        {1, &pump}, {2, &delivery}, {6, &delivery}, {7, &delivery}, {13, &tank}, {17, &pump}};
    // RecordFrame builds each kind's event frame from its bag and lists the fields the bag lacks;
    // kinds 2, 6 and 7 all come from the delivery record.
    for (const auto& [kind, bag] : records) {
        std::vector<std::string> missing;
        ASSERT_NE(RecordFrame(kind, *bag, &missing), nullptr);
        EXPECT_EQ(missing, std::vector<std::string>{}) << "kind " << kind;
    }
}

}  // namespace
}  // namespace wyrlan::forecourt::testing
