/*
 * Turns a match position into a graph of open hexagons and undrawn edges, then splits it into
 * separately connected regions. The constructor takes a snapshot of the MatchState, so a graph
 * must be rebuilt after a move. decompose reads only that snapshot, and its link indices are
 * meaningful only with the graph they came from.
 */
#include "board/core/CaptureGraph.h"

#include <algorithm>

CaptureGraph::CaptureGraph(const MatchState& state) {
    const int hexes = state.hexCount();
    degrees.resize(static_cast<size_t>(hexes));
    incident.resize(static_cast<size_t>(hexes));
    for (int hex = 0; hex < hexes; ++hex) degrees[static_cast<size_t>(hex)] = 6 - state.sideCount(hex);
    allLinks.reserve(state.undrawnEdges().size());
    for (int edge : state.undrawnEdges()) {
        const auto& ends = state.edgeHexes(edge);
        const int index = static_cast<int>(allLinks.size());
        // The first end is used as an index unchecked, so it must be a real hexagon; only the
        // second may be missing, and any negative value becomes kGround.
        allLinks.push_back(Link{ends[0], ends[1] < 0 ? kGround : ends[1], edge});
        incident[static_cast<size_t>(ends[0])].push_back(index);
        if (ends[1] >= 0) incident[static_cast<size_t>(ends[1])].push_back(index);
    }
}

bool CaptureGraph::isSafe(const Link& link) const {
    // Drawing the edge takes one open side from each end, so three are needed to leave two. An end
    // with two would drop to one and become takeable.
    return degree(link.a) >= 3 && (link.b == kGround || degree(link.b) >= 3);
}

bool CaptureGraph::hasSafeLink() const {
    return std::any_of(allLinks.begin(), allLinks.end(), [this](const Link& link) { return isSafe(link); });
}

std::vector<int> CaptureGraph::takeableHexes() const {
    std::vector<int> hexes;
    for (int hex = 0; hex < hexCount(); ++hex) {
        if (degree(hex) == 1) hexes.push_back(hex);
    }
    return hexes;
}

std::vector<CaptureComponent> decompose(const CaptureGraph& graph) {
    std::vector<CaptureComponent> components;
    std::vector<char> seen(static_cast<size_t>(graph.hexCount()), 0);
    std::vector<int> stack;
    for (int start = 0; start < graph.hexCount(); ++start) {
        if (seen[static_cast<size_t>(start)] || graph.degree(start) == 0) continue;
        CaptureComponent component;
        // Marked when pushed, not when popped, so a hexagon reachable by several edges enters the
        // stack once.
        seen[static_cast<size_t>(start)] = 1;
        stack.assign(1, start);
        while (!stack.empty()) {
            const int hex = stack.back();
            stack.pop_back();
            component.hexes.push_back(hex);
            for (int index : graph.linksOf(hex)) {
                const CaptureGraph::Link& link = graph.links()[static_cast<size_t>(index)];
                if (link.a == hex) component.links.push_back(index);  // each link once, from its first end
                const int other = link.a == hex ? link.b : link.a;
                if (other != CaptureGraph::kGround && !seen[static_cast<size_t>(other)]) {
                    seen[static_cast<size_t>(other)] = 1;
                    stack.push_back(other);
                }
            }
        }
        // The stack visits hexagons in no useful order, so both lists are sorted to keep the
        // result ascending.
        std::sort(component.hexes.begin(), component.hexes.end());
        std::sort(component.links.begin(), component.links.end());

        bool branched = false;
        bool leadsOut = false;
        for (int hex : component.hexes) {
            if (graph.degree(hex) >= 3) branched = true;
            if (graph.degree(hex) < 2) leadsOut = true;  // a takeable end
        }
        for (int index : component.links) {
            if (graph.links()[static_cast<size_t>(index)].b == CaptureGraph::kGround) leadsOut = true;
        }
        // Without a three-sided hexagon the hexagons form a path or a ring; a ring has as many
        // hexagon-to-hexagon edges as hexagons and nothing leading out.
        if (branched) {
            component.kind = ComponentKind::Branched;
        } else if (!leadsOut && component.links.size() == component.hexes.size()) {
            component.kind = ComponentKind::Loop;
        } else {
            component.kind = ComponentKind::Chain;
        }
        components.push_back(std::move(component));
    }
    return components;
}
