/*
 * Reads the network part of a scene into a `NetworkPathState` and refuses one that contradicts
 * itself. No desktop is run: the tests compare parsed state or match a piece of the error's
 * message.
 */
#include <gtest/gtest.h>

#include "ToviSim/Format/SceneJson.h"
#include "ToviSim/Format/tests/SceneErrors.h"

namespace ToviSim {
namespace {

TEST(SceneJsonNetwork, AJsonSceneBringsItsPath) {
    const Scene scene = sceneFromJson(R"({"network": {"interfaces": [
        {"name": "en1", "kind": "wiredEthernet", "addresses": ["10.0.0.5", "2001:db8::5"]}]}})");
    EXPECT_EQ(scene.network, (NetworkPathState{.status = NetworkPathStatus::satisfied,
                                               .interfaces = {{.name = "en1",
                                                               .kind = NetworkInterfaceKind::wiredEthernet,
                                                               .addresses = {"10.0.0.5", "2001:db8::5"}}},
                                               .supportsIPv4 = true,
                                               .supportsIPv6 = true}));
    // An unsatisfied path with nothing else equals the default state.
    EXPECT_EQ(sceneFromJson(R"({"network": {"status": "unsatisfied"}})").network, NetworkPathState{});
    // Named: of a temporary Scene{}, GCC 12 at -O3 warns falsely (maybe-uninitialized, its maps).
    const Scene plain;
    EXPECT_EQ(sceneFromJson("{}").network, plain.network);
}

TEST(SceneJsonNetwork, APathThatContradictsItselfOrIsMisspeltIsAnError) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"network": {"status": "satisfied"}})", "$.network.status: a satisfied path names its interfaces"},
        {R"({"network": {"status": "online"}})", "$.network.status: expected satisfied or unsatisfied"},
        {R"({"network": {"interfaces": [{"kind": "wifi"}]}})", "$.network.interfaces[0]: missing \"name\""},
        {R"({"network": {"interfaces": [{"name": "en0", "kind": "ethernet"}]}})", "$.network.interfaces[0].kind"},
        {R"({"network": {"interfaces": [{"name": "en0", "addresses": ["10.0.0.300"]}]}})",
         "$.network.interfaces[0].addresses: expected IPv4 or IPv6 addresses"},
        {R"({"network": {"satisfied": true}})", "$.network"},
        {R"({"network": {"interfaces": [{"name": "lo0", "kind": "loopback", "addresses": ["127.0.0.1"]}]}})",
         "$.network.interfaces[0].kind: the loopback carries no path out"},
        {R"({"network": {"interfaces": [{"name": "en0"}]}})",
         "$.network.interfaces[0].addresses: an interface of the path has an address"},
        {R"({"network": {"interfaces": [{"name": "en0", "addresses": ["10.0.0.1\u0000x"]}]}})",
         "$.network.interfaces[0].addresses: expected IPv4 or IPv6 addresses"},
    };
    for (const auto& [json, message] : cases) Testing::expectSceneError(json, message);
}

}  // namespace
}  // namespace ToviSim
