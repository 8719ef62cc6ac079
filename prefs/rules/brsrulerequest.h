// A change of the daemon's rules as the rules panel sends it: add or delete
// one record, or replace one record with another. The undo stack holds the
// inverse of every change that was made.
#pragma once

#include <QtGui/QUndoCommand>
#include <functional>

#include "records/records.h"

struct BRSRuleRequest {
    enum Operation { Add = 0, Delete = 1, Replace = 2 };
    brs::rule_entry record;  // the added, deleted or replaced (old) record
    Operation operation = Add;
    brs::rule_entry replacement;  // the new record of a replacement

    // The request that takes this one back: add and delete swap, a
    // replacement goes the other way.
    BRSRuleRequest inverse() const {
        if (operation == Replace) return {replacement, Replace, record};
        return {record, operation == Add ? Delete : Add, {}};
    }
};

// One undoable change: undo sends the inverse, redo the change again. The
// change itself was made before the command is pushed.
class BRSRuleUndoCommand : public QUndoCommand {
public:
    using Sender = std::function<bool(const BRSRuleRequest&)>;
    BRSRuleUndoCommand(BRSRuleRequest done, Sender send);
    void undo() override;
    void redo() override;

private:
    BRSRuleRequest done_;
    Sender send_;
    bool made_ = true;  // the first redo (QUndoStack::push) is the change already made
};
