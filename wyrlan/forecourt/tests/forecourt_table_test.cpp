// Every server function of the API table is answered by the server: none says -101 (not
// supported) any more. Each is called with zero values (ID 0 names nothing, so most refuse).
#include "wyrlan/forecourt/tests/live_fixture.h"

namespace wyrlan::forecourt::testing {
namespace {

class FunctionTable : public LiveForecourt {};

TEST_F(FunctionTable, NoFunctionAnswersNotSupported) {
    int called = 0;
    for (size_t i = 0; i < api::kFunctionCount; ++i) {
        const api::FunctionInfo& f = api::kFunctions[i];
        if (f.kind != api::Kind::kServer || (f.flags & (api::kLogon | api::kLogoff))) continue;
        std::vector<Value> in;
        for (const api::ParamInfo& p : api::ParamsOf(f))
            if (p.dir == api::Dir::kIn) in.push_back(Value::Zero(p.type));
        std::vector<Value> out;
        EXPECT_NE(store::testing::CallThroughLibrary(s_, f.id, in, out), QUENDRIL_NOT_SUPPORTED)
            << f.name;
        ++called;
    }
    EXPECT_EQ(called, 276);  // every server function but the three logons and the logoff
}

}  // namespace
}  // namespace wyrlan::forecourt::testing
