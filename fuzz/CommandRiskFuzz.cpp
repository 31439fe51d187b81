// libFuzzer target: command text a model or a pasted page may hand the
// agent, through the never-list, the plain-command whitelist and the
// AppleScript judge. The two lists may overlap: the never-list reads the
// whole text, so a plain read whose arguments spell a refused command is
// refused, and the gate asks the never-list first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ToviCore/Support/AssistantName.h"
#include "ToviReflex/Commands/AppleScriptRisk.h"
#include "ToviReflex/Commands/ShellPlain.h"
#include "ToviReflex/Commands/ShellRisk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    namespace Plain = ToviReflex::ShellPlain;
    (void)ToviReflex::ShellRisk::denyReason(text, ToviCore::AssistantName::display);
    (void)Plain::isPlain(text, Plain::Tier::standard);
    (void)Plain::isPlain(text, Plain::Tier::namesOnly);
    (void)ToviReflex::AppleScriptRisk::scriptDeny(text, ToviCore::AssistantName::display);
    (void)ToviReflex::AppleScriptRisk::targetApp(text);
    (void)ToviReflex::AppleScriptRisk::runsCode(text);
    return 0;
}
