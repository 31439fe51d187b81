/*
 * Copies the live world into a Scene that the painters can draw, and wires screen capture, text
 * recognition and camera to it. The copy is made under one read transaction, so its apps, windows
 * and focus belong to the same moment, and painting then works on the copy without the world's
 * lock. Permissions are looked up whenever a source asks, not when the facilities are built.
 */
#include "ToviSim/Facilities/WorldPixels.h"

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/Render/PaintedCapture.h"
#include "ToviSim/Render/SceneLooks.h"
#include "ToviSim/World/World.h"

namespace ToviSim {

namespace {

// A node with its shown state and children as they are now (lock held).
NodeSpec rebuilt(const World& world, const Node& node, NodeId focused) {
    // The copied spec brings its original children along; they are replaced by the node's present
    // ones, rebuilt in turn.
    NodeSpec spec = node.spec;
    spec.children.clear();
    if (!node.window) {
        spec.frame = world.frameOf(node);
    }
    spec.focused = node.id == focused;
    const bool text =
        spec.role == AXRoles::textField || spec.role == AXRoles::textArea || spec.role == AXRoles::comboBox;
    // A bare caret, a selection of length 0, is passed on only for the focused field; a real
    // selection also shows in a field without focus.
    if (text && (spec.focused || node.selection.length > 0)) {
        spec.attributes[std::string(AXAttr::selectedTextRange)] = AttributeValue(node.selection);
    }
    for (NodeId id : node.children) {
        auto it = world.nodes.find(id);
        if (it != world.nodes.end() && world.barShown(it->second))
            spec.children.push_back(rebuilt(world, it->second, focused));
    }
    // A scroll bar's value follows from the scroll position, so it is worked out here instead of
    // taken from the spec.
    if (node.scrollBar != Axis::none || node.knob) spec.value = AttributeValue(world.barValue(node));
    return spec;
}

}  // namespace

// Fills frontToBack as well, because the scene groups windows by app and so loses their order
// across apps. The keys link the two: a window must have the same key in the scene, in frontToBack
// and in keyWindow.
Scene worldSnapshot(World& world, std::vector<std::string>& frontToBack, std::string* keyWindow) {
    World::Tx tx(world, World::Tx::Intent::read);
    Scene scene;
    scene.displays = world.scene.displays;
    scene.cursor = world.cursor;
    scene.apps.clear();
    frontToBack.clear();
    for (pid_t32 pid : world.appOrder) {
        const auto found = world.apps.find(pid);
        if (found == world.apps.end() || !world.running(found->second)) continue;
        const App& a = found->second;
        AppSpec app = AppSpec::make(a.name, a.bundleID, a.key);
        app.bundlePath = a.bundlePath;
        app.pid = a.pid;
        app.policy = a.policy;
        app.hidden = a.hidden;
        app.frontmost = pid == world.frontmost;
        const NodeId focused = a.focused;
        for (const Win& w : world.windows) {
            // The agent's own windows are kept out of captures.
            if (w.pid != pid || pid == world.scene.selfPid) continue;
            WindowSpec window;
            // A window without a key is named by its number, 12 becoming "#12". The two other
            // places below must build the name the same way.
            window.key = w.key.empty() ? "#" + std::to_string(w.number) : w.key;
            window.title = w.title;
            window.frame = w.frame;
            window.layer = w.layer;
            window.alpha = w.alpha;
            window.shown = w.open;
            window.minimized = w.minimized;
            window.parent = w.parentKey;
            // Emptied first, so a window without a node does not keep a role that a new WindowSpec
            // may start with.
            window.role.clear();
            window.subrole.clear();
            if (const auto node = world.nodes.find(w.node); w.node && node != world.nodes.end()) {
                window.role = node->second.spec.role;
                window.subrole = node->second.spec.subrole;
                for (NodeId id : node->second.children) {
                    auto child = world.nodes.find(id);
                    if (child != world.nodes.end()) window.children.push_back(rebuilt(world, child->second, focused));
                }
            }
            app.windows.push_back(std::move(window));
        }
        if (const auto bar = world.nodes.find(a.menuBar); a.menuBar && bar != world.nodes.end()) {
            for (NodeId id : bar->second.children) {
                auto item = world.nodes.find(id);
                if (item != world.nodes.end()) app.menuBar.push_back(rebuilt(world, item->second, focused));
            }
        }
        // What hangs on the application itself besides windows and menu bar (the Dock's list).
        if (const auto root = world.nodes.find(a.node); a.node && root != world.nodes.end()) {
            for (NodeId id : root->second.children) {
                auto child = world.nodes.find(id);
                // Windows and the menu bar were copied above and would otherwise appear twice.
                if (child == world.nodes.end() || child->second.window || child->second.isMenuBar) continue;
                app.extras.push_back(rebuilt(world, child->second, focused));
            }
        }
        scene.apps.push_back(std::move(app));
    }
    // Closed and minimized windows are listed too; their state is in the scene.
    for (const Win& w : world.windows)
        if (w.pid != world.scene.selfPid) frontToBack.push_back(w.key.empty() ? "#" + std::to_string(w.number) : w.key);
    // The window the keys go to.
    if (keyWindow) {
        // Stays empty when no app holds the keys or the key window is not on screen.
        keyWindow->clear();
        if (const App* holder = world.app(world.keyHolder()))
            if (const Win* key = world.windowByNumber(world.keyWindowOf(*holder)); key && world.onScreen(*key))
                *keyWindow = key->key.empty() ? "#" + std::to_string(key->number) : key->key;
    }
    return scene;
}

PixelFacilities pixelFacilities(const std::shared_ptr<World>& world) {
    // Points at the world's clock but shares ownership of the whole world, so the clock cannot
    // outlive the object it is part of.
    std::shared_ptr<Timebase> clock(world, &world->clock);
    Render::LookSource screen{
        .displays =
            [world] {
                Render::LookOptions options;
                // Must come before looksOf(): it fills the window order and key window in the
                // options. Its transaction ends on return, so the looks are made without the lock.
                const Scene scene = worldSnapshot(*world, options.frontToBack, &options.keyWindow);
                return Render::looksOf(scene, options);
            },
        // Streams build the displays' looks again only once the world moved on.
        .revision = [world] { return world->revision(); },
        .allowed =
            [world] {
                World::Tx tx(*world, World::Tx::Intent::read);
                return world->permissions.screenCapture;
            },
    };
    Render::CameraSource camera{
        .present = [] { return true; },
        .allowed =
            [world] {
                World::Tx tx(*world, World::Tx::Intent::read);
                // Any status other than authorized, including one not yet decided, counts as
                // refused.
                return world->permissions.camera == AuthorizationStatus::authorized;
            },
        .page =
            [] {
                return Render::CameraPageLook{.lines = {"Lemon cake", "200 g flour", "150 g sugar", "3 eggs",
                                                        "1 lemon, zest and juice", "Bake 35 minutes at 180 C"}};
            },
    };
    // Screen and camera get the same clock, the world's, so both run on simulated time. The
    // recognizer is given nothing from the world.
    return {std::make_shared<Render::PaintedScreenCapture>(std::move(screen), clock),
            std::make_shared<OnDeviceTextRecognizer>(),
            std::make_shared<Render::PaintedCamera>(std::move(camera), clock)};
}

}  // namespace ToviSim
