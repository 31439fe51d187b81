#include "ToviKit/Assembly/AccountSettings.h"

#include <optional>
#include <string>

#include "ToviKit/Settings/SettingsStore.h"
#include "ToviUI/Values/UIChoices.h"

namespace ToviKit {

bool prepareAccountSettings(const std::shared_ptr<ToviPlatform::Preferences>& settings) {
    // A store of its own, for this one step: the running system opens another.
    SettingsStore store(settings, std::nullopt);
    // The demo model stands in until a model is chosen; a run without an
    // account stores it with the first setting saved. That is no choice of
    // the person's: it gives way to the account's model.
    bool forgotten = true;
    if (!store.providerChosenByPerson() &&
        settings->copyValue("provider", store.suite()) ==
            ToviPlatform::PlistValue(std::string(ToviUI::rawValue(ToviUI::UIProvider::demo))))
        forgotten = settings->setValue("provider", std::nullopt, store.suite());
    store.prepareAccountModel();
    return forgotten;
}

}  // namespace ToviKit
