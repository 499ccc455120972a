#pragma once
// A full screen: the root of a tree the Director runs. Its content size is the visible size.
#include "platform/scene/Node.h"

namespace platform {

class Scene : public Node {
public:
    static Ref<Scene> create();
    bool init() override;
};

} // namespace platform
