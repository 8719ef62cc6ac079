/*
 * An undoable rule change. The command keeps the request already carried out and a sender, and its
 * text names the operation. Undo sends the request's inverse and redo sends the request again,
 * each while a BRSUndoStepRunning is alive.
 */
#include <QtCore/QCoreApplication>

#include "brsrulerequest.h"
#include "brsundocommand.h"

namespace {

QString commandText(BRSRuleRequest::Operation operation) {
    switch (operation) {
        case BRSRuleRequest::Add:
            return QCoreApplication::translate("Localizable", "Add Rule");
        case BRSRuleRequest::Delete:
            return QCoreApplication::translate("Localizable", "Delete Rule");
        default:
            return QCoreApplication::translate("Localizable", "Edit Rule");
    }
}

}  // namespace

BRSRuleUndoCommand::BRSRuleUndoCommand(BRSRuleRequest done, Sender send)
    : QUndoCommand(commandText(done.operation)), done_(std::move(done)), send_(std::move(send)) {}

void BRSRuleUndoCommand::undo() {
    BRSUndoStepRunning running;
    send_(done_.inverse());
}

void BRSRuleUndoCommand::redo() {
    // While made_ is set, one redo only clears it.
    if (made_) {
        made_ = false;
        return;
    }
    BRSUndoStepRunning running;
    send_(done_);
}
