// Drags as a Mac routes them. The press decides what a drag from its place
// does, and the window under the press gets every drag until the release,
// wherever the pointer goes: a slider's value follows the pointer, a text
// input's selection runs from the press to it, the title bar (or an empty
// tool bar) moves the window and its edges and corners resize it (never
// below its smallest size, never above the menu bar), a row of a
// reorderable table takes the place where it is dropped, a file dropped on
// what takes files becomes an attachment there or moves into the folder
// (inside the scene's home only), and a canvas keeps each stroke.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <system_error>

#include "ToviPlatform/Data/FileURLs.h"
#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviSim/World/World.h"

namespace ToviSim {
namespace {

namespace fs = std::filesystem;

constexpr double edgeZone = 5;   // points inside a window's edges that resize it
// The distance must be greater than this: a wander of 2 across and 2 down (2.83) is still a click,
// one of 3 across and 1 down (3.16) is a drag.
constexpr double clickSlop = 3;  // points a click may wander before it is a drag
constexpr Size smallestWindow{40, titleBarHeight};

// Looks at the scheme only; whether the path lies inside the home is settled later by
// documentPath.
bool isFileURL(const std::optional<std::string>& url) { return url && url->starts_with("file://"); }

bool isCollection(const std::string& role) {
    return role == AXRoles::table || role == AXRoles::outline || role == AXRoles::list;
}

bool hasBehaviour(const Node& n, std::string_view trigger) {
    return std::any_of(n.spec.behaviours.begin(), n.spec.behaviours.end(),
                       [&](const Behaviour& b) { return b.on == trigger; });
}

// The window edges within reach of `at` (none for a window that is not resized by its edges).
std::uint8_t edgesAt(const Rect& frame, Point at) {
    // Near a corner two bits are set. For a frame from x 100 to 500, x 104 gives left, 105 gives
    // nothing and 495 gives right. A point outside the frame would pass these tests too, so the
    // caller must pass one inside it.
    std::uint8_t edges = 0;
    if (at.x - frame.minX() < edgeZone) edges |= WindowEdge::left;
    if (frame.maxX() - at.x <= edgeZone) edges |= WindowEdge::right;
    if (at.y - frame.minY() < edgeZone) edges |= WindowEdge::top;
    if (frame.maxY() - at.y <= edgeZone) edges |= WindowEdge::bottom;
    return edges;
}

}  // namespace

// ---------------------------------------------------------------- the press

void World::beginPress(const Event& event, NodeId hit) {
    // Cleared before the hit is looked up, so a press on nothing leaves no older press for later
    // drags to act on.
    mousePress.reset();
    Node* n = node(hit);
    if (!n) return;
    MousePress p;
    p.start = event.location;
    p.button = static_cast<MouseButton>(event.integerField(EventField::mouseEventButtonNumber));
    p.flags = event.flags;
    Win* w = windowOfNode(hit);
    // The window and the nodes are kept by number and id, not by pointer, and looked up again at
    // each drag; 0 stands for no window.
    p.window = w ? w->number : 0;
    // Up to the window: a hold, a canvas, and what is picked up.
    Node* canvas = nullptr;
    Node* item = nullptr;
    // One walk finds the nearest match of each kind. It ends after the node marked as the window,
    // so the window's own node can still be the hold or the canvas.
    for (Node* up = n; up && !up->isApp; up = node(up->parent)) {
        if (!p.holdNode && p.button == MouseButton::left && hasBehaviour(*up, "hold") && up->spec.enabled) {
            p.holdNode = up->id;
            // A negative delay counts as none, which makes the hold due at the next
            // settleHeldInput.
            p.holdAt = nowMillis() + millis(std::max(0.0, up->spec.holdDelay));
        }
        if (!canvas && up->spec.canvas) canvas = up;
        Node* parent = node(up->parent);
        // Only a direct child of the reorderable node counts as a row that can be picked up.
        const bool reorders = up->spec.role == AXRoles::row && parent && parent->spec.reorderable;
        // Nothing above a canvas is picked up, and a text input with a file URL is left out, so
        // that a drag in it can still select text.
        if (!item && !canvas && (reorders || (isFileURL(up->spec.url) && !isTextInput(up->spec.role)))) item = up;
        if (up->window) break;
    }
    Node* windowNode = w ? node(w->node) : nullptr;
    // A window node is found only through w, so w is safe to read after the first test. A
    // full-screen window neither moves nor resizes.
    const bool movable = windowNode && windowNode->spec.role == AXRoles::window && !w->fullScreen;
    const bool resizable = movable && windowNode->spec.subrole == AXSubroles::standardWindow;
    const std::uint8_t edges = resizable ? edgesAt(w->frame, event.location) : 0;
    // The order of these cases decides who wins. A canvas takes any button, even when disabled;
    // the rest need the left button and an enabled element. Edges come before controls, so a
    // slider within reach of a window's edge resizes the window instead of changing its value.
    if (canvas) {
        p.kind = DragKind::canvas;
        p.node = canvas->id;
        // The stroke begins at the press; mouseDragged adds to it and endPress files it under the
        // canvas's id.
        p.stroke = Stroke{.points = {event.location}, .button = p.button, .flags = event.flags};
    } else if (p.button != MouseButton::left || !n->spec.enabled) {
        p.kind = DragKind::none;
    } else if (edges) {
        p.kind = DragKind::resizeWindow;
        p.edges = edges;
        p.node = w->node;
        p.startFrame = w->frame;
    } else if (n->spec.role == AXRoles::slider) {
        p.kind = DragKind::slider;
        p.node = hit;
    } else if (isTextInput(n->spec.role) && event.integerField(EventField::mouseEventClickState) <= 1) {
        p.kind = DragKind::text;
        p.node = hit;
        // The anchor stays where the press was, so the selection can grow to either side of it.
        p.anchor = textIndexAt(*n, event.location);
    } else if (item) {
        p.kind = DragKind::item;
        p.node = item->id;
    } else if (movable && ((hit == w->node && event.location.y < w->frame.minY() + titleBarHeight) ||
                           n->spec.role == AXRoles::toolbar)) {
        p.kind = DragKind::moveWindow;
        p.node = w->node;
        // The frame at the press is the base for the whole drag. Each step is measured from it, so
        // clamping one step does not shift the next.
        p.startFrame = w->frame;
    }
    mousePress = p;
}

void World::mouseDragged(Tx& tx, const Event& event, std::optional<pid_t32>) {
    if (!mousePress) return;
    MousePress& p = *mousePress;
    const Point at = event.location;
    // Once set this stays set: a drag that comes back to its start does not turn into a click
    // again.
    if (std::hypot(at.x - p.start.x, at.y - p.start.y) > clickSlop) p.moved = true;
    // Dragged off the element before its hold delay: no hold.
    if (p.holdNode && !p.held)
        if (Node* h = node(p.holdNode); !h || !frameOf(*h) || !frameOf(*h)->contains(at)) p.holdNode = 0;
    Node* n = node(p.node);
    Win* w = windowByNumber(p.window);
    // This comes after the moved flag is set, so endPress still sees a drag when its node has
    // gone.
    if (!n) return;
    switch (p.kind) {
        case DragKind::slider: {
            const auto frame = frameOf(*n);
            // Either size may be the divisor below, so an empty frame leaves the value alone.
            if (!frame || frame->width() <= 0 || frame->height() <= 0) return;
            // Without limits of its own the slider runs from 0 to 100. The upper limit is raised
            // to the lower one if need be, because std::clamp needs them in order.
            const double low = n->spec.minValue.value_or(0), high = std::max(low, n->spec.maxValue.value_or(100));
            // Along its longer side; a vertical slider grows upwards.
            const bool vertical = frame->height() > frame->width();
            // With a frame from x 100 to 300, a pointer at 150 gives 0.25; beyond the ends it
            // stays at 0 or 1.
            const double fraction = std::clamp(
                vertical ? (frame->maxY() - at.y) / frame->height() : (at.x - frame->minX()) / frame->width(), 0.0,
                1.0);
            double value = low + fraction * (high - low);
            // Steps count from the lower limit, not from zero: from 1 to 10 by 2, a raw 5.5 is
            // 2.25 steps up and becomes 5.
            if (n->spec.step && *n->spec.step > 0)
                value = low + std::round((value - low) / *n->spec.step) * *n->spec.step;
            // Clamped again because rounding to a step can pass the end: from 0 to 11 by 3, the
            // far end rounds to 12 and is brought back to 11.
            setValueLocked(tx, *n, AttributeValue(std::clamp(value, low, high)));
            return;
        }
        case DragKind::text: {
            const std::int64_t to = textIndexAt(*n, at);
            // The range is a start and a length, never negative: an anchor at 7 dragged back to 3
            // gives start 3, length 4.
            selectText(tx, *n, TextRange{std::min(p.anchor, to), std::abs(to - p.anchor)});
            return;
        }
        case DragKind::moveWindow: {
            // A slider or a selection follows at once, but a window waits for the slop, so a
            // slightly shaky click does not nudge it.
            if (!p.moved || !w) return;
            Point origin{p.startFrame.origin.x + at.x - p.start.x, p.startFrame.origin.y + at.y - p.start.y};
            // The title bar stays below the menu bar.
            origin.y = std::max(origin.y, visibleFrameFor(Rect{origin, p.startFrame.size}).minY());
            if (origin != w->frame.origin) moveWindow(tx, *w, origin);
            return;
        }
        case DragKind::resizeWindow: {
            if (!p.moved || !w) return;
            const Rect& from = p.startFrame;
            const double dx = at.x - p.start.x, dy = at.y - p.start.y;
            // In each direction the larger of the general minimum and the window's own applies.
            const Size least{std::max(smallestWindow.width, w->minSize ? w->minSize->width : 0),
                             std::max(smallestWindow.height, w->minSize ? w->minSize->height : 0)};
            // Only the dragged sides change, and each is held against the opposite one, so a
            // window at its smallest stops instead of sliding along. With left 100, right 300 and
            // a least width of 150, dragging the left edge by 80 stops it at 150, not 180.
            double left = from.minX(), right = from.maxX(), top = from.minY(), bottom = from.maxY();
            if (p.edges & WindowEdge::left) left = std::min(left + dx, right - least.width);
            if (p.edges & WindowEdge::right) right = std::max(right + dx, left + least.width);
            if (p.edges & WindowEdge::top)
                top = std::min(std::max(top + dy, visibleFrameFor(from).minY()), bottom - least.height);
            if (p.edges & WindowEdge::bottom) bottom = std::max(bottom + dy, top + least.height);
            const Rect next = makeRect(left, top, right - left, bottom - top);
            if (next == w->frame) return;
            // Compared before placeWindow changes the frame. Dragging the right edge only resizes,
            // while dragging the left edge also moves the origin, so both notifications go out.
            const bool moves = next.origin != w->frame.origin, resizes = next.size != w->frame.size;
            placeWindow(*w, next);
            if (moves && w->node) notify(tx, w->pid, w->node, AXNotification::windowMoved);
            if (resizes && w->node) notify(tx, w->pid, w->node, AXNotification::windowResized);
            return;
        }
        case DragKind::canvas:
            // Each point is kept, even within the slop.
            p.stroke.points.push_back(at);
            return;
        // Nothing happens to an item on the way; endPress hands it to dropItem.
        case DragKind::item:
        case DragKind::none:
            return;
    }
}

// The result is true when the press became a hold or a drag, and false when it stayed a click or
// had nothing to drag.
bool World::endPress(Tx& tx, const Event& event, std::optional<pid_t32> pid) {
    if (!mousePress) return false;
    const Point at = event.location;
    if (std::hypot(at.x - mousePress->start.x, at.y - mousePress->start.y) > clickSlop) mousePress->moved = true;
    // The release is the drag's last place.
    if (mousePress->moved && mousePress->kind != DragKind::canvas) mouseDragged(tx, event, pid);
    // The press is copied and cleared only after the last mouseDragged, which does nothing without
    // one.
    const MousePress p = *mousePress;
    mousePress.reset();
    if (p.kind == DragKind::canvas) {
        Stroke stroke = p.stroke;
        // A canvas was left out of that last mouseDragged, so its release point is added here,
        // once. Even a press that never moved leaves a stroke, of two points.
        stroke.points.push_back(at);
        strokes[p.node].push_back(std::move(stroke));
    }
    // After a hold an item is not dropped, however far it was dragged.
    if (p.held) return true;
    if (!p.moved || p.kind == DragKind::none) return false;
    if (p.kind == DragKind::item) dropItem(tx, p, at, pid);
    return true;
}

// ---------------------------------------------------------------- press and hold

bool World::settleHeldInput(Tx& tx) {
    bool acted = false;
    if (mousePress && mousePress->holdNode && !mousePress->held && nowMillis() >= mousePress->holdAt) {
        // Marked before the behaviour runs, so one press fires its hold once. The hold only gets
        // here if holdNode is still set: mouseDragged clears it when the pointer leaves that
        // node's frame.
        mousePress->held = true;
        const NodeId holding = mousePress->holdNode;
        fire(tx, holding, "hold");
        acted = true;
    }
    // Checked apart from the mouse, so a hold and a key repeat can both come due in one call.
    if (heldKey && heldKey->nextAt <= nowMillis()) {
        repeatHeldKey(tx);
        acted = true;
    }
    return acted;
}

// ---------------------------------------------------------------- drops

namespace {

// A row of a table, with the rows below it that are deeper in an outline.
struct RowBlock {
    std::size_t from = 0, to = 0;  // [from, to) of the table's rows
};

// The index must be a valid row. With levels 0, 1, 2, 1, 0, index 1 gives [1, 3): the row and its
// one child. Rows without a level count as 0, so in a plain table a block is a single row.
RowBlock blockOf(const std::vector<Node*>& rows, std::size_t index) {
    const std::int64_t level = rows[index]->spec.disclosureLevel.value_or(0);
    std::size_t end = index + 1;
    while (end < rows.size() && rows[end]->spec.disclosureLevel.value_or(0) > level) ++end;
    return {index, end};
}

}  // namespace

// Each id in the order must belong to a living node, since it is dereferenced without a test.
void World::layOutRows(Tx& tx, Node& table, const std::vector<NodeId>& order) {
    // The rows take the table's row places in the new order; what a row holds moves with it.
    std::vector<std::optional<Rect>> places;
    std::vector<NodeId> others;
    for (NodeId c : table.children) {
        Node* r = node(c);
        if (r && r->spec.role == AXRoles::row) {
            places.push_back(r->spec.frame);
        } else {
            others.push_back(c);
        }
    }
    // A node without a frame is skipped, but its children still move.
    std::function<void(NodeId, double)> shift = [&](NodeId id, double dy) {
        Node* c = node(id);
        if (!c) return;
        if (c->spec.frame) c->spec.frame->origin.y += dy;
        for (NodeId k : c->children) shift(k, dy);
    };
    for (std::size_t i = 0; i < order.size() && i < places.size(); ++i) {
        Node& row = *node(order[i]);
        if (!row.spec.frame || !places[i]) continue;
        // A row going from y 60 to the place at y 20 has a dy of -40, so a cell at 64 lands at 24.
        // The row keeps its own x and size; only its top is taken from the place.
        const double dy = places[i]->minY() - row.spec.frame->minY();
        row.spec.frame = Rect{{row.spec.frame->origin.x, places[i]->minY()}, row.spec.frame->size};
        for (NodeId k : row.children) shift(k, dy);
    }
    // Children that are not rows come first, then the rows in their new order.
    table.children = others;
    table.children.insert(table.children.end(), order.begin(), order.end());
    refold(table.id);
    notify(tx, table.pid, table.id, AXNotification::layoutChanged);
}

void World::reorderRow(Tx& tx, Node& table, NodeId rowId, Point at) {
    std::vector<Node*> rows;
    for (NodeId c : table.children)
        if (Node* r = node(c); r && r->spec.role == AXRoles::row) rows.push_back(r);
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const Node* r) { return r->id == rowId; });
    if (found == rows.end()) return;
    const RowBlock block = blockOf(rows, static_cast<std::size_t>(found - rows.begin()));
    // It goes before the first shown row whose middle lies below the drop, else after the last.
    std::vector<Node*> rest;
    // The block is taken out first, so the place found below is an index into the remaining rows,
    // not into the table's.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (i < block.from || i >= block.to) rest.push_back(rows[i]);
    std::size_t place = rest.size();
    // With middles at 10, 30 and 50, the first row dropped at y 35 passes 30 and stops before 50,
    // giving second, first, third. Hidden rows and rows without a frame are passed over.
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const auto f = frameOf(*rest[i]);
        if (rest[i]->spec.hidden || !f || at.y >= f->center().y) continue;
        // If the remaining levels are 0, 1, 1, a place of 1 backs up to 0, before the parent,
        // while a place of 2 stays, between the two siblings.
        place = i;
        // Not inside the block of the row above it.
        while (place > 0 &&
               rest[place]->spec.disclosureLevel.value_or(0) > rest[place - 1]->spec.disclosureLevel.value_or(0))
            --place;
        break;
    }
    std::vector<NodeId> order;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (i == place)
            for (std::size_t b = block.from; b < block.to; ++b) order.push_back(rows[b]->id);
        order.push_back(rest[i]->id);
    }
    // The loop never reaches a place at the very end, so the block is added here.
    if (place == rest.size())
        for (std::size_t b = block.from; b < block.to; ++b) order.push_back(rows[b]->id);
    layOutRows(tx, table, order);
}

void World::removeRow(Tx& tx, Node& row) {
    Node* table = node(row.parent);
    if (!table) return;
    // The erase below destroys the row, so its id is copied now and the reference must not be used
    // afterwards.
    const NodeId id = row.id;
    std::vector<NodeId> order;
    for (NodeId c : table->children)
        if (Node* r = node(c); r && r->spec.role == AXRoles::row && c != id) order.push_back(c);
    // Sent while the node still exists.
    notify(tx, row.pid, id, AXNotification::uiElementDestroyed);
    std::function<void(NodeId)> erase = [&](NodeId n) {
        if (Node* gone = node(n)) {
            const std::vector<NodeId> children = gone->children;
            for (NodeId c : children) erase(c);
        }
        // The hover and each app's focus are cleared with every erased node, so neither names one
        // that has gone.
        if (hovered == n) hovered = 0;
        for (auto& [pid, a] : apps)
            if (a.focused == n) a.focused = 0;
        nodes.erase(n);
    };
    std::erase(table->children, id);
    erase(id);
    layOutRows(tx, *table, order);
    notify(tx, table->pid, table->id, AXNotification::rowCountChanged);
}

void World::attachFile(Tx& tx, Node& target, const std::string& url) {
    const std::string name = fs::path(FileURLs::path(url).value_or("")).filename().string();
    std::size_t count = 0;
    for (NodeId c : target.children)
        if (Node* k = node(c); k && k->spec.description == "attachment") ++count;
    NodeSpec attachment = NodeSpec::make(std::string(AXRoles::image), name).withDescription("attachment");
    attachment.url = url;
    attachment.key =
        (target.spec.key.empty() ? std::string("attachment") : target.spec.key + ".attachment") + "." + name;
    // Attachments stand side by side along the bottom, 104 wide with gaps of 8: the first starts 8
    // from the left edge, the third 232. A target without a frame gives an attachment without one.
    if (const auto f = target.spec.frame)
        attachment.frame = makeRect(f->minX() + 8 + 112.0 * static_cast<double>(count), f->maxY() - 52, 104, 44);
    const NodeId id = addNode(target.pid, target.id, attachment);
    node(target.id)->children.push_back(id);
    notify(tx, target.pid, id, AXNotification::created);
    notify(tx, target.pid, target.id, AXNotification::layoutChanged);
}

// The item must have a URL, which dropItem checks first. The result is false when the move is
// refused or fails.
bool World::moveFile(Tx& tx, Node& item, const std::string& folderURL, bool copy) {
    const auto from = documentPath(*item.spec.url);
    const auto folder = documentPath(folderURL);
    if (!from || !folder) return false;  // outside the home: never touched
    std::error_code error;
    if (!fs::is_directory(*folder, error) || !fs::exists(fs::symlink_status(*from, error))) return false;
    const fs::path to = *folder / from->filename();
    // Not onto itself, not into itself, never over another file.
    const fs::path inside = folder->lexically_relative(*from);
    // For an item /h/a, the folder /h/a/b gives "b" and /h/a itself gives ".", both refused; /h/c
    // gives "../c" and is allowed.
    if (*folder == from->parent_path() || (!inside.empty() && *inside.begin() != "..")) return false;
    // The link itself is looked at, not what it points to, so even a dangling link keeps its name
    // taken.
    if (fs::exists(fs::symlink_status(to, error))) return false;
    if (copy) {
        fs::copy(*from, to, fs::copy_options::recursive, error);
    } else {
        fs::rename(*from, to, error);
    }
    if (error) return false;
    // The row leaves its table only once the file has really moved. The item may be gone after
    // this, so only the paths are used below.
    if (!copy && item.spec.role == AXRoles::row) removeRow(tx, item);
    listMovedFile(tx, *folder, to);
    return true;
}

void World::listMovedFile(Tx& tx, const fs::path& folder, const fs::path& file) {
    // A window showing the folder lists the file in its outline that takes drops, below its last row.
    for (const Win& w : windows) {
        if (!w.node || documentPath(w.document) != folder) continue;
        std::vector<NodeId> pending{w.node};
        while (!pending.empty()) {
            Node* n = node(pending.back());
            pending.pop_back();
            if (!n) continue;
            // The search does not go inside an outline that matches, but goes on through the rest
            // of the window.
            if (n->spec.role != AXRoles::outline || n->spec.drops != "move") {
                pending.insert(pending.end(), n->children.begin(), n->children.end());
                continue;
            }
            std::optional<Rect> last;
            for (NodeId c : n->children)
                if (Node* r = node(c); r && r->spec.role == AXRoles::row && r->spec.frame) last = r->spec.frame;
            NodeSpec row = NodeSpec::row(file.filename().string());
            row.url = FileURLs::fileURL(file.string());
            // A folder's new row takes drops itself, through the same "move" that dropItem looks
            // for.
            if (fs::is_directory(file)) row.drops = "move";
            if (last) {
                // A last row at y 100 and 24 high puts the new one at 126, leaving a gap of 2.
                row.frame = makeRect(last->minX(), last->maxY() + 2, last->width(), last->height());
            } else if (const auto f = n->spec.frame) {
                row.frame = makeRect(f->minX() + 4, f->minY() + 4, f->width() - 8, 24);
            }
            row.key = w.key + ".row." + file.filename().string();
            // Copied first, so n is not needed once addNode has added to the nodes.
            const pid_t32 pid = n->pid;
            const NodeId outline = n->id;
            const NodeId id = addNode(pid, outline, row);
            node(outline)->children.push_back(id);
            notify(tx, pid, id, AXNotification::created);
            notify(tx, pid, outline, AXNotification::rowCountChanged);
        }
    }
}

void World::dropItem(Tx& tx, const MousePress& press, Point at, std::optional<pid_t32> pid) {
    Node* item = node(press.node);
    if (!item) return;
    // A row dropped inside its reorderable table takes its new place there.
    if (Node* table = node(item->parent);
        table && item->spec.role == AXRoles::row && table->spec.reorderable && isCollection(table->spec.role))
        if (const auto shows = visibleFrame(*table); shows && shows->contains(at)) {
            reorderRow(tx, *table, item->id, at);
            return;
        }
    // A row without a file that is let go outside its table stays where it was.
    if (!isFileURL(item->spec.url)) return;
    const std::string url = *item->spec.url;
    // These are the flags of the press; pressing or releasing Option during the drag changes
    // nothing.
    const bool copy = press.flags & EventFlags::option;  // an Option-drag copies
    // The nearest element up from the one under the release that takes files, else its window
    // when it shows a folder.
    for (Node* n = node(hitTest(at, pid)); n && !n->isApp; n = node(n->parent)) {
        // Letting go on the item itself is no drop, even if something above it would take files.
        if (n->id == item->id) return;
        Win* w = windowOfNode(n->id);
        if (n->spec.drops == "attach") {
            if (const auto path = documentPath(url); path && fs::exists(*path)) attachFile(tx, *n, url);
            // The first element that takes files ends the search, even when the file could not be
            // attached.
            return;
        }
        if (n->spec.drops == "move") {
            // The element's own folder comes before the one its window shows.
            const std::string folder = isFileURL(n->spec.url) ? *n->spec.url : w ? w->document : std::string();
            moveFile(tx, *item, folder, copy);
            return;
        }
        if (n->window) {
            std::error_code error;
            // A window showing a plain file takes no drop; its document must be a folder inside
            // the home.
            if (const auto folder = w ? documentPath(w->document) : std::nullopt;
                folder && fs::is_directory(*folder, error))
                moveFile(tx, *item, w->document, copy);
            return;
        }
    }
}

}  // namespace ToviSim
