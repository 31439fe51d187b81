/*
 * One table maps field names to a getter and a setter over UISettings, and read, write, slider and
 * names are all answered from it. A write works on a copy, which is handed back only if the setter
 * accepted both the kind of the value and its content. The rest holds the panes' fixed texts,
 * formats slider values and derives the permission rows from a permission's kind and state.
 */
#include "ToviUI/Settings/SettingsFields.h"

#include <cmath>
#include <functional>
#include <map>

#include "ToviPlatform/Text/AssistantName.h"
#include "ToviUI/Format/ToviFormat.h"

namespace ToviUI {

// Multiples are counted from zero, not from a slider's low end: with step 64, 1300 / 64 is about
// 20.3, which rounds to 20 and gives 1280.
double rounded(double value, double step) {
    // Written as a negation so that a NaN step is caught along with zero and negative ones; the
    // value then comes back unrounded.
    if (!(step > 0)) return value;
    return step * std::round(value / step);
}

namespace SettingsFields {

namespace {

using S = UISettings;

// How a field is read and written; a choice as its raw value.
struct Field {
    std::function<Value(const S&)> get;
    // Returns false for a refused value, and the settings are then untouched.
    std::function<bool(S&, const Value&)> set;
};

// T has to be one of Value's alternatives, or std::get_if does not compile. The match is exact,
// without conversion: a bool field refuses an int64 of 1.
template <class T>
Field plain(T S::*member) {
    return {[member](const S& s) { return Value(s.*member); },
            [member](S& s, const Value& v) {
                const auto* typed = std::get_if<T>(&v);
                if (!typed) return false;
                s.*member = *typed;
                return true;
            }};
}

// There are two ways to be refused: a value that is not a string, and a string for which fromRaw
// finds no choice. In both cases the field keeps its old choice.
template <class E>
Field choice(E S::*member) {
    return {[member](const S& s) { return Value(std::string(rawValue(s.*member))); },
            [member](S& s, const Value& v) {
                const auto* text = std::get_if<std::string>(&v);
                if (!text) return false;
                const auto chosen = fromRaw<E>(*text);
                if (!chosen) return false;
                s.*member = *chosen;
                return true;
            }};
}

// A slider's field: a whole number written as a double is taken too, and
// every write lands on the step.
Field sliding(double S::*member, double step) {
    return {[member](const S& s) { return Value(s.*member); },
            [member, step](S& s, const Value& v) {
                double written = 0;
                if (const auto* d = std::get_if<double>(&v))
                    written = *d;
                else if (const auto* i = std::get_if<std::int64_t>(&v))
                    written = static_cast<double>(*i);
                else
                    return false;
                // Infinity and NaN would pass through rounded() as they are and be stored.
                if (!std::isfinite(written)) return false;
                // Only the step is applied here; the slider's low and high play no part. With step
                // 10, 1234 is stored as 1230.
                s.*member = rounded(written, step);
                return true;
            }};
}

// The maps sort by name, so order keeps the sequence in which fields were added. The keys are
// views and do not own their text; the string literals used in table() outlive them.
struct Table {
    std::vector<std::string_view> order;
    std::map<std::string_view, Field, std::less<>> fields;
    std::map<std::string_view, Slider, std::less<>> sliders;

    void add(std::string_view name, Field field) {
        order.push_back(name);
        // emplace keeps an existing entry, so a name added twice would be listed twice in order
        // while its first accessors stay in use.
        fields.emplace(name, std::move(field));
    }
};

const Table& table() {
    // Built on the first call and const from then on, which lets names() return a reference into
    // it.
    static const Table built = [] {
        Table t;
        // The steps are repeated in the sliding() calls below. Change both together, or a control
        // would move in steps that its writes do not land on.
        t.sliders = {
            {"endSilenceMS", {300, 1200, 10}}, {"screenshotEdge", {768, 2048, 64}}, {"maxElements", {60, 500, 10}}};
        t.add("listenMode", choice(&S::listenMode));
        t.add("wakeWord", plain(&S::wakeWord));
        t.add("endSilenceMS", sliding(&S::endSilenceMS, 10));
        t.add("sounds", plain(&S::sounds));
        t.add("talkShortcut", plain(&S::talkShortcut));
        t.add("stopShortcut", plain(&S::stopShortcut));
        t.add("summonShortcut", plain(&S::summonShortcut));
        t.add("autonomy", choice(&S::autonomy));
        t.add("taskMinutes", plain(&S::taskMinutes));
        t.add("taskRounds", plain(&S::taskRounds));
        t.add("takeover", choice(&S::takeover));
        t.add("hiddenApps", plain(&S::hiddenApps));
        t.add("inputStyle", choice(&S::inputStyle));
        t.add("showPointer", plain(&S::showPointer));
        t.add("showBar", plain(&S::showBar));
        t.add("screenshotEdge", sliding(&S::screenshotEdge, 64));
        t.add("maxElements", sliding(&S::maxElements, 10));
        t.add("readPictures", plain(&S::readPictures));
        t.add("prepareScreen", plain(&S::prepareScreen));
        t.add("keepHistory", plain(&S::keepHistory));
        t.add("auditLog", plain(&S::auditLog));
        t.add("auditIncludesTypedText", plain(&S::auditIncludesTypedText));
        return t;
    }();
    return built;
}

}  // namespace

std::optional<Slider> slider(std::string_view name) {
    const auto& sliders = table().sliders;
    const auto found = sliders.find(name);
    // An unknown name and a field without a slider both end here, so the caller cannot tell them
    // apart.
    if (found == sliders.end()) return std::nullopt;
    return found->second;
}

std::optional<Value> read(const UISettings& settings, std::string_view name) {
    const auto& fields = table().fields;
    const auto found = fields.find(name);
    if (found == fields.end()) return std::nullopt;
    return found->second.get(settings);
}

std::optional<UISettings> write(UISettings settings, std::string_view name, const Value& value) {
    const auto& fields = table().fields;
    const auto found = fields.find(name);
    // The lookup has to be tested first, since the end iterator must not be dereferenced. A
    // refused write discards the copy, and the caller's settings are never touched.
    if (found == fields.end() || !found->second.set(settings, value)) return std::nullopt;
    return settings;
}

const std::vector<std::string_view>& names() { return table().order; }

}  // namespace SettingsFields

namespace SettingsPanes {

using ToviPlatform::AssistantName::named;

const std::array<Header, 7>& headers() {
    // The subtitles pass through named() once, at the first call, and are kept. The size is part
    // of the return type, so adding a pane means changing the 7 here and in the header.
    static const std::array<Header, 7> all{{
        {SettingsPane::model, "Model", "cpu", named("Choose the model that plans @NAME@\u2019s actions on your Mac.")},
        {SettingsPane::voice, "Voice", "waveform",
         named("@NAME@ recognises speech on this Mac. Listening stays on until you turn it off.")},
        {SettingsPane::shortcuts, "Shortcuts", "command",
         "Click a shortcut and press the new keys. Press Esc to cancel or Delete to clear."},
        {SettingsPane::safety, "Safety", "hand.raised",
         named("Choose when @NAME@ asks for approval and which apps it can access.")},
        {SettingsPane::privacy, "Privacy", "lock", named("Control what @NAME@ saves on this Mac.")},
        {SettingsPane::advanced, "Advanced", "slider.horizontal.3",
         named("Adjust how @NAME@ interacts with apps and what the model sees.")},
        {SettingsPane::permissions, "Permissions", "checkmark.shield",
         named("Changes in System Settings appear here when you return to @NAME@.")},
    }};
    return all;
}

std::string listenDetail(UIListenMode mode) {
    switch (mode) {
        case UIListenMode::off:
            return "Type a request or hold the talk shortcut to speak.";
        case UIListenMode::continuous:
            return "Everything you say becomes a request. Say \u201cstop\u201d to interrupt.";
        case UIListenMode::wakeWord:
            return "Start each request with the wake word.";
    }
    // Reached only by a value outside the listed modes. Without a default label, a compiler that
    // warns about unhandled enumerators can point at this switch when a mode is added.
    return "";
}

std::string pauseDisplay(double ms) { return ToviFormat::duration(ms); }

namespace {
std::string whole(double value) {
    // Converting NaN or infinity to an integer is undefined behaviour, so both show as 0. For
    // other values the fraction is cut, not rounded: 1280.9 shows as 1280.
    if (!std::isfinite(value)) return "0";
    return std::to_string(static_cast<std::int64_t>(std::trunc(value)));
}
}  // namespace

std::string pixelsDisplay(double pixels) { return whole(pixels) + " px"; }
std::string countDisplay(double count) { return whole(count); }

const std::array<InputChoice, 2> inputStyles{{
    {UIInputStyle::reliable, "Reliable", "Bring each app to the front to click and type."},
    {UIInputStyle::background, "Background", "Keep your current app in front. Some apps ignore background input."},
}};

// Filled in two passes: the kind sets title, purpose and path, then the state sets badge and
// buttons. The state has to come second because a granted permission clears the path again.
PermissionRow permissionRow(const UIPermission& permission) {
    PermissionRow row{.kind = permission.kind};
    switch (permission.kind) {
        case UIPermissionKind::accessibility:
            row.title = "Accessibility";
            row.purpose = "To click, type and read the names of buttons.";
            row.path = "System Settings \u203a Privacy & Security \u203a Accessibility";
            break;
        case UIPermissionKind::screenRecording:
            row.title = "Screen Recording";
            row.purpose = "To see the screen it is working on.";
            row.path = "System Settings \u203a Privacy & Security \u203a Screen & System Audio Recording";
            break;
        case UIPermissionKind::microphone:
            row.title = "Microphone";
            row.purpose = "To hear you. Speech stays on this Mac.";
            row.path = "System Settings \u203a Privacy & Security \u203a Microphone";
            break;
    }
    const bool microphone = permission.kind == UIPermissionKind::microphone;
    switch (permission.state) {
        case UIPermissionState::granted:
            row.path.clear();
            row.allowed = true;
            break;
        case UIPermissionState::denied:
            row.badge = "Off";
            // The microphone is not required, so when denied it shows the same "Off" badge as the
            // others but is not marked as a failure.
            row.badgeIsFailure = !microphone;
            row.offersOpen = true;
            break;
        case UIPermissionState::notDetermined:
            // The other kinds get no badge while undecided, only the two buttons.
            if (microphone) row.badge = "Optional";
            row.offersAllow = true;
            row.offersOpen = true;
            break;
    }
    return row;
}

PermissionSections permissionSections(const std::vector<UIPermission>& permissions) {
    PermissionSections sections;
    for (const auto& permission : permissions) {
        // Required entries keep their order and any duplicates; a second microphone entry is
        // dropped.
        if (permission.kind != UIPermissionKind::microphone)
            sections.required.push_back(permission);
        else if (!sections.voice)
            sections.voice = permission;
    }
    return sections;
}

}  // namespace SettingsPanes

}  // namespace ToviUI
