#pragma once
// The live model of the person's settings: the back-end it gives, or one
// that refuses every session with the sentence of what to change; what it is
// called; and the key lent to it. The screen goes outside the person's own
// network only with their agreement for that very server, and only
// encrypted. The destination and the address rule are in
// Settings/LiveDestination.h, since the settings record the agreement by them.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ToviCore/Models/ModelChoice.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviKit/Settings/LiveDestination.h"

namespace ToviModels {
class LiveFrameSource;
}  // namespace ToviModels

namespace ToviKit::LiveBackends {

// The back-end of the live settings; never fails: every problem is a back-end
// whose sessions fail with one sentence (not configured). The duplex checks
// go address, private host, agreement, encryption; past them, the live
// back-end with `frames` (the duplex server in the liveActions mode, "auto"
// when it is unreadable).
[[nodiscard]] std::shared_ptr<ToviCore::ModelBackend> make(const ToviSettings& settings,
                                                           const ToviCore::SecretStore& secrets,
                                                           std::shared_ptr<ToviModels::LiveFrameSource> frames);
// `liveModelName` trimmed, or the dialect's default model when it is blank.
[[nodiscard]] std::string modelName(const ToviSettings& settings);
// "Live · MODEL", with where the screen streams when that is outside this
// machine and the private network ("· the screen streams to Google", or to
// the duplex server's host) and "· unencrypted" for a ws duplex address.
[[nodiscard]] std::string label(const ToviSettings& settings);
// The sentence that asks for the agreement, after `streamsTo` (where the
// screen would go): none given yet, or one given for another server.
[[nodiscard]] std::string hostedRefusal(const ToviSettings& settings, std::string_view streamsTo);
// The key of the person's own model server, lent when `baseURL` is the same
// host as the duplex address and both are encrypted (https and wss); no key
// otherwise (the keychain is not asked), or when the stored key is blank.
// A locked keychain refuses; one that cannot be reached lends nothing.
[[nodiscard]] ToviCore::KeyUse sharedKey(const ToviSettings& settings, const Address& liveURL,
                                         const ToviCore::SecretStore& secrets);

}  // namespace ToviKit::LiveBackends
