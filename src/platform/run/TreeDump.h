#pragma once
// The running scene as JSON, for scripts and outside checks:
//   {"scene": TAG, "visibleSize": [W, H], "root": NODE}
//   NODE = {"type": class name, "name", "tag", "box": [x, y, w, h] (world bounding box, design
//           units), "visible", "opacity", "color": [r, g, b], "text" (labels), "frame" (sprite
//           frame name, when there is one), "children": [NODE...] in drawing order}
#include <string>

namespace platform {

class Node;
class Scene;

std::string dumpSceneJson(Scene* scene);
std::string dumpNodeJson(Node* node);
// The node's C++ class name without namespaces ("Sprite", "GameScene").
std::string nodeTypeName(const Node& node);

} // namespace platform
