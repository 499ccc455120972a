/*
 * One-shot actions on the target node, run from update(); their clones are built afresh through
 * create().
 */
#include "platform/actions/ActionInstant.h"

#include "platform/scene/Node.h"

namespace platform {

Ref<Show> Show::create() { return Ref<Show>(new Show()); }
Ref<Action> Show::clone() const { return create(); }
void Show::update(float) {
    if (target) target->setVisible(true);
}

Ref<Hide> Hide::create() { return Ref<Hide>(new Hide()); }
Ref<Action> Hide::clone() const { return create(); }
void Hide::update(float) {
    if (target) target->setVisible(false);
}

Ref<CallFunc> CallFunc::create(std::function<void()> fn) {
    Ref<CallFunc> a(new CallFunc());
    a->fn = std::move(fn);
    return a;
}
Ref<Action> CallFunc::clone() const { return create(fn); }
void CallFunc::update(float) {
    // The function may remove the node and release this action with it. These two references keep
    // both alive until it returns; otherwise fn could be destroyed while running.
    Ref<Node> hold(target);
    Ref<Action> self(this);
    if (fn) fn();
}

Ref<RemoveSelf> RemoveSelf::create() { return Ref<RemoveSelf>(new RemoveSelf()); }
Ref<Action> RemoveSelf::clone() const { return create(); }
void RemoveSelf::update(float) {
    // Removal with clean-up can release the node and this action, so both are held until the call
    // returns.
    Ref<Node> hold(target);
    Ref<Action> self(this);
    if (target) target->removeFromParent(true);
}

} // namespace platform
