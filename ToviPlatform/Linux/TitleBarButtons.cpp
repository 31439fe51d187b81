/*
 * Wraps another accessibility facility and adds window title-bar features that it answers from X:
 * the fullScreen and minimized attributes, and the close, minimise and zoom buttons as pressable
 * elements. A read or write first sorts the request: a button goes to its own handling, an
 * attribute served here to the title bar, and the rest to the wrapped facility. The title bar is
 * reached through the window number that the wrapped facility gives for an element, and its facts
 * are read afresh for each request. Buttons exist only as a window element plus a kind, so one
 * read earlier can turn invalid later.
 */
#include "ToviPlatform/Linux/TitleBarButtons.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Linux/XTitleBar.h"

namespace ToviPlatform::Linux {

namespace {

using Names = std::vector<std::string>;

// How long a request to the window manager may take to be done.
constexpr auto requestBound = std::chrono::milliseconds(3000);

// Ties a button to the two names it goes by: the attribute a window is asked for, and the subrole
// the button then reports about itself.
struct ButtonKind {
    TitleButton button;
    std::string_view attribute;  // the window's attribute holding it
    std::string_view subrole;
};
// The attribute test, the name list and the merge of answers all work from this table. A further
// button needs a row here and also a case in performAction's switch.
constexpr ButtonKind buttonKinds[] = {
    {TitleButton::close, AXAttr::closeButton, AXSubroles::closeButton},
    {TitleButton::minimize, AXAttr::minimizeButton, AXSubroles::minimizeButton},
    {TitleButton::zoom, AXAttr::zoomButton, AXSubroles::zoomButton},
};

// The reference points into the static table, so it stays valid. A button without a row would get
// the close row, which is why each one needs its own.
const ButtonKind& kindOf(TitleButton button) {
    for (const auto& k : buttonKinds)
        if (k.button == button) return k;
    return buttonKinds[0];
}

// The window attributes served here.
bool isOwnWindowAttribute(std::string_view a) {
    // Other window attributes must not match here: a name that does is held back from the wrapped
    // facility and answered from the title bar's facts.
    if (a == AXAttr::fullScreen || a == AXAttr::minimized) return true;
    return std::any_of(std::begin(buttonKinds), std::end(buttonKinds),
                       [&](const ButtonKind& k) { return k.attribute == a; });
}

// A title-bar button: its window's element and which button it is.
class ButtonRef : public ElementRef {
public:
    ButtonRef(Element window, TitleButton button) : window(std::move(window)), button(button) {}
    bool equals(const ElementRef& other) const override {
        // merged() makes a new ButtonRef on each read, so identity can't be the test: two reads of
        // one window's minimise button must compare equal, while its minimise and zoom buttons
        // must not. Another kind of ElementRef gives a null cast and so is unequal.
        auto* o = dynamic_cast<const ButtonRef*>(&other);
        return o && o->button == button && o->window == window;
    }
    // Built from just the fields equals() compares, so equal buttons hash alike. For a window hash
    // of 10, button values 1 and 2 give 72 and 73.
    std::size_t hash() const override { return window.hash() * 7 + static_cast<std::size_t>(button) + 1; }

    const Element window;
    const TitleButton button;
};

// The one state that changes after construction is bar_, opened on first need under lock_. Window
// state is not kept here, so answers follow what the window manager has done since.
class TitleBarAccessibility : public Accessibility {
public:
    TitleBarAccessibility(std::shared_ptr<Accessibility> inner, std::optional<std::string> display)
        : inner_(std::move(inner)), display_(std::move(display)) {}

    bool isProcessTrusted() override { return inner_->isProcessTrusted(); }
    bool isProcessTrustedWithOptions(bool prompt) override { return inner_->isProcessTrustedWithOptions(prompt); }
    Element applicationElement(pid_t32 pid) override { return inner_->applicationElement(pid); }
    Element systemWideElement() override { return inner_->systemWideElement(); }
    AXError setMessagingTimeout(const Element& e, float seconds) override {
        // The wrapped facility has never seen a ButtonRef, so the window it belongs to stands in
        // for it.
        if (auto* b = e.refAs<ButtonRef>()) return inner_->setMessagingTimeout(b->window, seconds);
        return inner_->setMessagingTimeout(e, seconds);
    }

    AXResult<AttributeValue> copyAttributeValue(const Element& e, std::string_view attribute) override {
        if (!e.refAs<ButtonRef>() && !isOwnWindowAttribute(attribute)) return inner_->copyAttributeValue(e, attribute);
        // A single read goes through the batch path, so both give the same answers; the code below
        // turns the batch's in-place markers back into errors.
        auto many = copyMultipleAttributeValues(e, {std::string(attribute)}, true);
        if (!many.ok()) return AXResult<AttributeValue>::failed(many.error);
        // There is an entry to take: a successful batch holds one value for each name asked, and
        // one was asked.
        const AttributeValue& v = many.value->front();
        // Null stands for a button this window lacks, or a button whose frame can't be found; a
        // single read reports it as noValue.
        if (v.is<AXNull>()) return AXResult<AttributeValue>::failed(AXErrors::noValue);
        if (const auto* error = v.as<AXErrorValue>()) return AXResult<AttributeValue>::failed(error->code);
        return AXResult<AttributeValue>::success(v);
    }

    AXResult<AttributeValue::Array> copyMultipleAttributeValues(const Element& e, const Names& attributes,
                                                                bool stopOnError) override {
        if (auto* b = e.refAs<ButtonRef>()) return buttonAttributes(*b, attributes);
        const bool asksOwn = std::any_of(attributes.begin(), attributes.end(), isOwnWindowAttribute);
        if (!asksOwn) return inner_->copyMultipleAttributeValues(e, attributes, stopOnError);
        Names theirs;
        for (const auto& a : attributes)
            if (!isOwnWindowAttribute(a)) theirs.push_back(a);
        // When just title-bar attributes are asked, the wrapped facility is not read at all, and
        // the window lookup below is the first to notice a dead element.
        auto answer = theirs.empty() ? AXResult<AttributeValue::Array>::success({})
                                     : inner_->copyMultipleAttributeValues(e, theirs, stopOnError);
        if (!answer.ok()) return answer;
        // A window gone, or an app that does not answer, fails the read as the inner facility's would.
        auto number = inner_->getWindow(e);
        if (!number.ok() &&
            (stopOnError || number.error == AXErrors::invalidUIElement || number.error == AXErrors::cannotComplete))
            return AXResult<AttributeValue::Array>::failed(number.error);
        // Number 0 means no X window. Facts then stay empty, and merged() marks the attributes
        // served here as unsupported while keeping the others' values.
        auto bar = number.ok() && number.value && *number.value != 0 ? titleBar() : nullptr;
        auto facts = bar ? bar->facts(*number.value) : std::nullopt;
        return AXResult<AttributeValue::Array>::success(merged(e, facts, attributes, std::move(*answer.value)));
    }

    std::vector<AXResult<AttributeValue::Array>> copyMultipleAttributeValuesOfElements(
        const std::vector<Element>& elements, const Names& attributes) override {
        const bool asksOwn = std::any_of(attributes.begin(), attributes.end(), isOwnWindowAttribute);
        const bool anyButton =
            std::any_of(elements.begin(), elements.end(), [](const Element& e) { return e.refAs<ButtonRef>(); });
        if (!asksOwn && !anyButton) return inner_->copyMultipleAttributeValuesOfElements(elements, attributes);
        std::vector<AXResult<AttributeValue::Array>> out;
        out.reserve(elements.size());
        // Elements are read one by one because buttons and windows may be mixed. Each has its own
        // result, so one that fails leaves the others' answers intact, in the order given.
        for (const auto& e : elements) out.push_back(copyMultipleAttributeValues(e, attributes, false));
        return out;
    }

    AXResult<Names> copyAttributeNames(const Element& e) override {
        if (e.refAs<ButtonRef>())
            return AXResult<Names>::success(Names{
                std::string(AXAttr::role), std::string(AXAttr::subrole), std::string(AXAttr::enabled),
                std::string(AXAttr::position), std::string(AXAttr::size), std::string(AXAttr::frame),
                std::string(AXAttr::parent), std::string(AXAttr::window), std::string(AXAttr::topLevelUIElement)});
        auto names = inner_->copyAttributeNames(e);
        // A listed minimized attribute is taken as the sign of a window; other elements keep their
        // list unchanged and cost no title-bar lookup.
        if (!names.ok() || std::find(names.value->begin(), names.value->end(), AXAttr::minimized) == names.value->end())
            return names;
        if (auto facts = factsOf(e)) {
            // Only buttons the window has now are added. Minimized is not, since the test above
            // found it in the list already.
            for (auto b : facts->buttons) names.value->emplace_back(kindOf(b).attribute);
            names.value->emplace_back(AXAttr::fullScreen);
        }
        return names;
    }

    AXResult<Names> copyActionNames(const Element& e) override {
        if (e.refAs<ButtonRef>()) return AXResult<Names>::success(Names{std::string(AXAction::press)});
        return inner_->copyActionNames(e);
    }

    AXResult<bool> isAttributeSettable(const Element& e, std::string_view attribute) override {
        if (e.refAs<ButtonRef>()) return AXResult<bool>::success(false);
        if (!isOwnWindowAttribute(attribute)) return inner_->isAttributeSettable(e, attribute);
        auto facts = factsOf(e);
        if (!facts) return AXResult<bool>::failed(AXErrors::attributeUnsupported);
        if (attribute == AXAttr::fullScreen) return AXResult<bool>::success(facts->canFullScreen);
        if (attribute == AXAttr::minimized) return AXResult<bool>::success(facts->canMinimize);
        // What remains are the button attributes, which can be read but not replaced.
        return AXResult<bool>::success(false);
    }

    AXError setAttributeValue(const Element& e, std::string_view attribute, const AttributeValue& value) override {
        if (e.refAs<ButtonRef>()) return AXErrors::attributeUnsupported;
        if (attribute != AXAttr::fullScreen && attribute != AXAttr::minimized)
            return inner_->setAttributeValue(e, attribute, value);
        // The type is checked before any window lookup, so a value that is not a bool gives
        // illegalArgument whatever the element is.
        const auto* on = value.as<bool>();
        if (!on) return AXErrors::illegalArgument;
        const auto number = windowNumber(e);
        auto bar = titleBar();
        if (!number || !bar) return AXErrors::attributeUnsupported;
        auto facts = bar->facts(*number);
        if (!facts) return AXErrors::invalidUIElement;
        if (attribute == AXAttr::fullScreen) {
            if (!facts->canFullScreen) return AXErrors::attributeUnsupported;
            return bar->setFullScreen(*number, *on, requestBound) ? AXErrors::success : AXErrors::cannotComplete;
        }
        // Only minimising needs canMinimize; bringing a window back is tried even when it can't be
        // minimised.
        if (*on && !facts->canMinimize) return AXErrors::attributeUnsupported;
        return bar->setMinimized(*number, *on, requestBound) ? AXErrors::success : AXErrors::cannotComplete;
    }

    AXError performAction(const Element& e, std::string_view action) override {
        auto* b = e.refAs<ButtonRef>();
        if (!b) return inner_->performAction(e, action);
        if (action != AXAction::press) return AXErrors::actionUnsupported;
        const auto number = windowNumber(b->window);
        auto bar = titleBar();
        if (!number || !bar) return AXErrors::invalidUIElement;
        // Facts are read again at the press, as the window may have closed or lost the button
        // since the element was handed out. They also tell zoom which way to go: a zoomed window
        // is restored, any other is zoomed.
        auto facts = bar->facts(*number);
        if (!facts || !has(*facts, b->button)) return AXErrors::invalidUIElement;
        bool done = false;
        switch (b->button) {
            case TitleButton::close:
                done = bar->close(*number, requestBound);
                break;
            case TitleButton::minimize:
                done = bar->setMinimized(*number, true, requestBound);
                break;
            case TitleButton::zoom:
                // As the window manager's own maximise button does, and back.
                done = bar->setZoomed(*number, !facts->zoomed, requestBound);
                break;
        }
        return done ? AXErrors::success : AXErrors::cannotComplete;
    }

    AXResult<Element> copyElementAtPosition(const Element& application, float x, float y) override {
        return inner_->copyElementAtPosition(application, x, y);
    }
    AXResult<pid_t32> pid(const Element& e) override {
        if (auto* b = e.refAs<ButtonRef>()) return inner_->pid(b->window);
        return inner_->pid(e);
    }
    bool hasGetWindow() override { return inner_->hasGetWindow(); }
    AXResult<std::uint32_t> getWindow(const Element& window) override {
        // Zero is the "no X window" answer, so a button is not mistaken for a window of its own.
        if (window.refAs<ButtonRef>()) return AXResult<std::uint32_t>::success(0);
        return inner_->getWindow(window);
    }
    AXResult<std::shared_ptr<AXObserver>> createObserver(pid_t32 pid, AXObserver::Callback callback) override {
        return inner_->createObserver(pid, std::move(callback));
    }

private:
    static bool has(const TitleBarFacts& f, TitleButton b) {
        return std::find(f.buttons.begin(), f.buttons.end(), b) != f.buttons.end();
    }

    // The lock makes threads that arrive together share one XTitleBar. It covers opening and
    // copying the pointer, not later calls on the object. While bar_ is empty each call tries to
    // open again, so callers must handle null.
    std::shared_ptr<XTitleBar> titleBar() {
        std::lock_guard guard(lock_);
        if (!bar_) bar_ = XTitleBar::open(display_);
        return bar_;
    }

    // The X window of a window element; none for any other element.
    std::optional<std::uint32_t> windowNumber(const Element& e) {
        auto number = inner_->getWindow(e);
        if (!number.ok() || !number.value || *number.value == 0) return std::nullopt;
        return *number.value;
    }

    // None covers three cases alike: an element without an X window, no title bar to ask, and a
    // window for which it has no facts.
    std::optional<TitleBarFacts> factsOf(const Element& e) {
        const auto number = windowNumber(e);
        auto bar = number ? titleBar() : nullptr;
        return bar ? bar->facts(*number) : std::nullopt;
    }

    // The inner facility's answers to the other attributes, in `theirs`'s
    // order, with those served here from the window's `facts` put in their
    // places (unsupported where it is no window).
    AttributeValue::Array merged(const Element& e, const std::optional<TitleBarFacts>& facts, const Names& attributes,
                                 AttributeValue::Array theirs) {
        AttributeValue::Array out;
        out.reserve(attributes.size());
        // Counts only the names passed on. For A, minimized, B, `theirs` holds A and B: A takes
        // index 0, minimized comes from the facts without moving the index, and B takes index 1.
        // Splitting and merging must use the same test, or values would land under the wrong
        // names.
        std::size_t next = 0;
        for (const auto& a : attributes) {
            if (!isOwnWindowAttribute(a)) {
                // A short answer is padded with null, so the result still has one entry per name.
                out.push_back(next < theirs.size() ? std::move(theirs[next]) : AttributeValue(AXNull{}));
                ++next;
                continue;
            }
            if (!facts) {
                out.emplace_back(AXErrorValue{AXErrors::attributeUnsupported});
            } else if (a == AXAttr::fullScreen) {
                out.emplace_back(facts->fullScreen);
            } else if (a == AXAttr::minimized) {
                out.emplace_back(facts->minimized);
            } else {
                // The search always finds a row: the name passed isOwnWindowAttribute and is
                // neither fullScreen nor minimized, so it came from the table.
                const auto kind = std::find_if(std::begin(buttonKinds), std::end(buttonKinds),
                                               [&](const ButtonKind& k) { return k.attribute == a; });
                if (has(*facts, kind->button))
                    out.emplace_back(Element(std::make_shared<ButtonRef>(e, kind->button)));
                else
                    out.emplace_back(AXNull{});
            }
        }
        return out;
    }

    AXResult<AttributeValue::Array> buttonAttributes(const ButtonRef& b, const Names& attributes) {
        const auto number = windowNumber(b.window);
        auto bar = number ? titleBar() : nullptr;
        auto facts = bar ? bar->facts(*number) : std::nullopt;
        // A vanished window or button fails the whole read, whereas an unknown attribute on a live
        // button only marks its own entry as unsupported.
        if (!facts || !has(*facts, b.button))
            return AXResult<AttributeValue::Array>::failed(AXErrors::invalidUIElement);
        std::optional<Rect> frame;
        auto wantsFrame = [](const std::string& a) {
            return a == AXAttr::position || a == AXAttr::size || a == AXAttr::frame;
        };
        // The box is looked up once, and only if a name needs it, so position, size and frame in
        // one answer agree. The layout's space converts it to the coordinates handed out; if
        // either step gives nothing, those entries become null.
        if (std::any_of(attributes.begin(), attributes.end(), wantsFrame))
            if (auto box = bar->buttonBox(*number, b.button))
                if (auto layout = bar->layout()) frame = layout->space.rect(*box);
        AttributeValue::Array out;
        // The order of the branches matters: the one for a missing frame must stay ahead of the
        // three that dereference it.
        for (const auto& a : attributes) {
            if (a == AXAttr::role)
                out.emplace_back(std::string(AXRoles::button));
            else if (a == AXAttr::subrole)
                out.emplace_back(std::string(kindOf(b.button).subrole));
            else if (a == AXAttr::enabled)
                out.emplace_back(true);
            else if (a == AXAttr::parent || a == AXAttr::window || a == AXAttr::topLevelUIElement)
                out.emplace_back(b.window);
            else if (a == AXAttr::children)
                out.emplace_back(AttributeValue::Array{});
            else if (wantsFrame(a) && !frame)
                out.emplace_back(AXNull{});
            else if (a == AXAttr::position)
                out.emplace_back(frame->origin);
            else if (a == AXAttr::size)
                out.emplace_back(frame->size);
            else if (a == AXAttr::frame)
                out.emplace_back(*frame);
            else
                out.emplace_back(AXErrorValue{AXErrors::attributeUnsupported});
        }
        return AXResult<AttributeValue::Array>::success(std::move(out));
    }

    std::shared_ptr<Accessibility> inner_;
    const std::optional<std::string> display_;
    // Guards bar_ alone; the other fields are not reassigned after construction.
    std::mutex lock_;
    std::shared_ptr<XTitleBar> bar_;
};

}  // namespace

// The wrapper's type stays private to this file, so callers hold a plain Accessibility. `inner`
// must not be null, since calls are forwarded to it unchecked. The display is only stored here and
// first used when a request needs the title bar.
std::shared_ptr<Accessibility> withTitleBarButtons(std::shared_ptr<Accessibility> inner,
                                                   std::optional<std::string> display) {
    return std::make_shared<TitleBarAccessibility>(std::move(inner), std::move(display));
}

}  // namespace ToviPlatform::Linux
