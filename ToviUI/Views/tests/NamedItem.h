#pragma once
// The views' items by object name, for the tests that press and read them.
#include <QQuickItem>
#include <QString>

namespace ToviUI::Testing {

// The item of that name under `root`, delegates of views and repeaters included.
inline QQuickItem* named(QQuickItem* root, const QString& name) {
    if (!root) return nullptr;
    if (root->objectName() == name) return root;
    for (auto* child : root->childItems())
        if (auto* found = named(child, name)) return found;
    return nullptr;
}

}  // namespace ToviUI::Testing
