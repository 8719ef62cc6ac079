// One step on an undo stack of the pane. The panels make a change first
// (the daemon must have taken it) and push the step afterwards, so the
// stack's first redo, which QUndoStack::push runs, does nothing; later
// redos and undos run their functions.
#pragma once

#include <QtGui/QUndoCommand>
#include <functional>
#include <utility>

class BRSUndoCommand : public QUndoCommand {
public:
    BRSUndoCommand(const QString& text, std::function<void()> undo, std::function<void()> redo)
        : QUndoCommand(text), undo_(std::move(undo)), redo_(std::move(redo)) {}

    void undo() override { undo_(); }
    void redo() override {
        if (applied_) {
            applied_ = false;
            return;
        }
        redo_();
    }

private:
    std::function<void()> undo_;
    std::function<void()> redo_;
    bool applied_ = true;
};
