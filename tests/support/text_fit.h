// Whether a window's texts fit: every shown label and button is at least as
// large as its text needs (its size hint; a word-wrapped label, the height
// its text takes at its width). The names of those cut off, with the sizes.
#pragma once

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

namespace brs::test {

inline QStringList cutOffTexts(QWidget* window) {
    QStringList cut;
    auto describe = [](QWidget* w, const QString& text, QSize need) {
        return QStringLiteral("%1 \"%2\": %3x%4 shown, %5x%6 needed")
            .arg(w->objectName(), text)
            .arg(w->width())
            .arg(w->height())
            .arg(need.width())
            .arg(need.height());
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window)) continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || label->pixmap().isNull() == false) continue;
            QSize need = label->sizeHint();
            if (label->wordWrap()) need = {0, label->heightForWidth(label->width())};
            if (label->width() < need.width() || label->height() < need.height())
                cut << describe(label, label->text(), need);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().isEmpty()) continue;
            const QSize need = button->sizeHint();
            if (button->width() < need.width() || button->height() < need.height())
                cut << describe(button, button->text(), need);
        }
    }
    return cut;
}

}  // namespace brs::test
