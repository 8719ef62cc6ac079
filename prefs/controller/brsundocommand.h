// One step on an undo stack of the pane. The panels make a change first
// (the daemon must have taken it) and push the step afterwards, so the
// stack's first redo, which QUndoStack::push runs, does nothing; later
// redos and undos run their functions.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QUndoCommand>
#include <functional>
#include <utility>
#include <vector>

// Marks an undo or redo step under way for its lifetime. A step may show
// an alert, whose event loop serves call-backs (a location change) that
// clear the undo stacks; the stack must not be cleared under the running
// step, so such work waits (whenNoStepRuns) until the last step returned
// and then runs from the main loop, after the stack's own bookkeeping.
class BRSUndoStepRunning {
public:
    BRSUndoStepRunning() { ++depth(); }
    ~BRSUndoStepRunning() {
        if (--depth() > 0) return;
        for (auto& [context, work] : std::exchange(pending(), {})) {
            if (context) QTimer::singleShot(0, context.data(), std::move(work));
        }
    }
    BRSUndoStepRunning(const BRSUndoStepRunning&) = delete;
    BRSUndoStepRunning& operator=(const BRSUndoStepRunning&) = delete;

    static bool active() { return depth() > 0; }
    // Runs work now when no step runs, else once the last step returned.
    static void whenNoStepRuns(QObject* context, std::function<void()> work) {
        if (!active()) {
            work();
            return;
        }
        pending().emplace_back(QPointer<QObject>(context), std::move(work));
    }

private:
    static int& depth() {
        static int value = 0;
        return value;
    }
    static std::vector<std::pair<QPointer<QObject>, std::function<void()>>>& pending() {
        static std::vector<std::pair<QPointer<QObject>, std::function<void()>>> value;
        return value;
    }
};

class BRSUndoCommand : public QUndoCommand {
public:
    BRSUndoCommand(const QString& text, std::function<void()> undo, std::function<void()> redo)
        : QUndoCommand(text), undo_(std::move(undo)), redo_(std::move(redo)) {}

    void undo() override {
        BRSUndoStepRunning running;
        undo_();
    }
    void redo() override {
        if (applied_) {
            applied_ = false;
            return;
        }
        BRSUndoStepRunning running;
        redo_();
    }

private:
    std::function<void()> undo_;
    std::function<void()> redo_;
    bool applied_ = true;
};
