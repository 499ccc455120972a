#pragma once
// A position seen as a capture graph: every unowned hexagon is a node, every undrawn edge joins
// the hexagons it borders, or a hexagon and the board's outside (the ground). A hexagon's degree
// is its number of undrawn sides; at degree one it can be taken by drawing its last side.
//
// Once no safe edge is left (every undrawn edge touches a hexagon with two or fewer open sides),
// the graph falls apart into components that are played one at a time: chains (a path of
// two-sided hexagons), loops (a ring of them) and branched components, where a hexagon with three
// or more open sides joins several chains.
#include <vector>

#include "board/core/MatchState.h"

class CaptureGraph {
public:
    static constexpr int kGround = -1;

    // One undrawn edge: the hexagons at its ends (b is kGround on the rim) and its edge id.
    struct Link {
        int a = 0;
        int b = kGround;
        int edgeId = -1;
    };

    explicit CaptureGraph(const MatchState& state);

    int hexCount() const { return static_cast<int>(degrees.size()); }
    // Undrawn sides of a hexagon; 0 for an owned one.
    int degree(int hex) const { return degrees[static_cast<size_t>(hex)]; }
    const std::vector<Link>& links() const { return allLinks; }
    // Indices into links() of a hexagon's undrawn sides.
    const std::vector<int>& linksOf(int hex) const { return incident[static_cast<size_t>(hex)]; }

    // Drawing it leaves no hexagon at one open side (and takes none).
    bool isSafe(const Link& link) const;
    bool hasSafeLink() const;
    // Hexagons that can be taken now (one open side).
    std::vector<int> takeableHexes() const;

private:
    std::vector<int> degrees;
    std::vector<Link> allLinks;
    std::vector<std::vector<int>> incident;
};

enum class ComponentKind {
    Chain,     // a path of hexagons with at most two open sides; its ends lead out or are takeable
    Loop,      // a ring of two-sided hexagons with no way out
    Branched,  // holds at least one hexagon with three or more open sides
};

struct CaptureComponent {
    ComponentKind kind = ComponentKind::Chain;
    std::vector<int> hexes;  // ascending hex indices
    std::vector<int> links;  // ascending indices into CaptureGraph::links()
    int length() const { return static_cast<int>(hexes.size()); }
};

// The components of the graph's unowned hexagons, ordered by their lowest hex index. Hexagons
// are connected by undrawn edges they share; the ground joins nothing.
std::vector<CaptureComponent> decompose(const CaptureGraph& graph);
