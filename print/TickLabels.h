#pragma once
// TickLabels: which of an axis' tick values a print writes, so that no two
// texts touch. Positions and extents are in mm along the axis.
//
//     std::vector<TickLabelSlot> slots = {{20.0, 1.2, TickRole::Round}, {40.1, 2.0, TickRole::Reference}};
//     std::vector<bool> shown = tickLabelsShown(slots, 0.8);
//
// Reference values (the diagram's 0.05, 0.5, 1.5, 4) come first: each
// keeps its text unless it would come nearer than `gap` to an earlier
// reference value's. Round values are thinned evenly, every 1st, 2nd, 5th,
// 10th, ... of them in order (counted from the first), the fewest left out
// that keep them `gap` apart; then a round value that would come nearer
// than `gap` to a reference value's text loses its text. Two texts are
// apart when the distance between their centres is at least their half
// extents and the gap together.

#include <span>
#include <vector>

namespace hysgraf {

enum class TickRole { Round, Reference };

struct TickLabelSlot {
    double position = 0;   // the text's centre
    double halfExtent = 0; // half the text's width (x axis) or height (y axis)
    TickRole role = TickRole::Round;
};

std::vector<bool> tickLabelsShown(std::span<const TickLabelSlot> slots, double gap);

} // namespace hysgraf
