/*
 * Decides in two passes which tick texts an axis shows. Reference slots are taken first, in input
 * order, while round slots are only collected. The round ones are then thinned by a common step
 * and finally checked against the references kept, so a round value never displaces a reference.
 */
#include "print/TickLabels.h"

#include <cmath>
#include <cstddef>

namespace hysgraf {
namespace {

bool apart(const TickLabelSlot& a, const TickLabelSlot& b, double gap)
{
    return std::fabs(a.position - b.position) >= a.halfExtent + b.halfExtent + gap;
}

} // namespace

std::vector<bool> tickLabelsShown(std::span<const TickLabelSlot> slots, double gap)
{
    std::vector<bool> shown(slots.size(), false);
    std::vector<std::size_t> references;
    std::vector<std::size_t> rounds;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].role == TickRole::Round) {
            rounds.push_back(i);
            continue;
        }
        bool free = true;
        for (const std::size_t earlier : references)
            free = free && apart(slots[earlier], slots[i], gap);
        if (free) {
            references.push_back(i);
            shown[i] = true;
        }
    }
    // Every `every`-th round value, with 1, 2, 5, 10, 20, ...: once it
    // is the count or more, one text is left, which is always apart.
    const auto keepsApart = [&](std::size_t every) {
        // Compares neighbours in the thinned row only, which relies on round slots arriving in
        // order along the axis.
        for (std::size_t k = every; k < rounds.size(); k += every)
            if (!apart(slots[rounds[k - every]], slots[rounds[k]], gap))
                return false;
        return true;
    };
    std::size_t every = 1;
    // With rounds at 0, 1, 2, 3, 4, half extents 0.5 and gap 0.5, centres need 1.5: step 1 fails,
    // step 2 shows 0, 2, 4.
    for (std::size_t scale = 1; every < rounds.size() && !keepsApart(every); scale *= 10) {
        every = 2 * scale;
        if (keepsApart(every))
            break;
        every = 5 * scale;
        if (keepsApart(every))
            break;
        every = 10 * scale;
    }
    for (std::size_t k = 0; k < rounds.size(); k += every)
        shown[rounds[k]] = true;
    // The step is not chosen again here, so a round value hidden by a reference leaves a hole in
    // the row.
    for (const std::size_t round : rounds) {
        for (const std::size_t reference : references)
            if (shown[round] && !apart(slots[round], slots[reference], gap))
                shown[round] = false;
    }
    return shown;
}

} // namespace hysgraf
