// The names and descriptions a screen reader finds in a window: Qt's
// accessibility tree below the window, walked in full.
#pragma once

#include <QtGui/QAccessible>
#include <QtWidgets/QWidget>
#include <functional>

namespace brs::test {

inline QStringList accessibleTexts(QWidget* window) {
    QStringList texts;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (node == nullptr) return;
        for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description}) {
            const QString text = node->text(kind);
            if (!text.isEmpty()) texts << text;
        }
        for (int i = 0; i < node->childCount(); ++i) walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return texts;
}

}  // namespace brs::test
