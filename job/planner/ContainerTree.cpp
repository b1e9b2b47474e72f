/*
 * Builds the box tree by splitting the items at the median of one box side per level, down to
 * leaves of at most eight items, and sets each node's greatest depth from exact depths. The
 * constructor copies the boxes as 32 bits and empties the given list before Build runs. Build
 * appends nodes parent first, so every child's index is above its parent's, which lets SetDepths
 * work in one backward pass. Each leaf records itself in m_leafOf and m_leafAt, which the raising
 * walks climb from.
 */
#include "job/planner/ContainerTree.h"

ContainerTree::ContainerTree(std::vector<std::pair<Box, int32_t>> items, int32_t figures,
                             const std::function<bool(int64_t)>& spend)
    : m_leafOf(static_cast<size_t>(figures), -1), m_leafAt(items.size(), -1)
{
    m_items.reserve(items.size());
    for (const auto& [b, id] : items)
        m_items.push_back({{static_cast<int32_t>(b.minX), static_cast<int32_t>(b.minY), static_cast<int32_t>(b.maxX),
                            static_cast<int32_t>(b.maxY)},
                           id});
    items.clear();
    if (!m_items.empty())
        Build(0, m_items.size(), -1, 0, spend);
}

void ContainerTree::SetDepths(const std::vector<int32_t>& depth)
{
    // Going backward, both children of a node are done before the node reads them.
    for (size_t k = m_nodes.size(); k-- > 0;) {
        const Node& n = m_nodes[k];
        int32_t& most = m_maxDepth[k];
        most = 0;
        if (n.left < 0) {
            for (size_t i = n.begin; i < n.end; ++i)
                most = std::max(most, depth[static_cast<size_t>(m_items[i].id)]);
        } else {
            most = std::max(m_maxDepth[static_cast<size_t>(n.left)], m_maxDepth[static_cast<size_t>(n.right)]);
        }
    }
}

int32_t ContainerTree::Build(size_t begin, size_t end, int32_t parent, int depth, const std::function<bool(int64_t)>& spend)
{
    spend(static_cast<int64_t>(end - begin));
    Bounds box = m_items[begin].box;
    int32_t lo = m_items[begin].id, hi = lo;
    for (size_t i = begin + 1; i < end; ++i) {
        const Bounds& b = m_items[i].box;
        box = {std::min(box.minX, b.minX), std::min(box.minY, b.minY), std::max(box.maxX, b.maxX), std::max(box.maxY, b.maxY)};
        lo = std::min(lo, m_items[i].id);
        hi = std::max(hi, m_items[i].id);
    }
    const auto index = static_cast<int32_t>(m_nodes.size());
    // The unsaturated count starts at the node's item count: every figure is below the highest
    // child count until Saturated says otherwise.
    m_nodes.push_back({box, static_cast<uint32_t>(begin), static_cast<uint32_t>(end), lo, hi, static_cast<int32_t>(end - begin)});
    m_maxDepth.push_back(0);
    m_up.push_back(parent);
    // The depth limit ends the splitting where many equal boxes would otherwise keep it going.
    if (end - begin <= 8 || depth > 60) {
        for (size_t i = begin; i < end; ++i) {
            m_leafOf[static_cast<size_t>(m_items[i].id)] = index;
            m_leafAt[i] = index;
        }
        return index;
    }
    // Split by each side of the boxes in turn (left, right, bottom, top;
    // a side on which they all agree is passed over): a subtree whose
    // boxes all start right of a box, or all end left of it, then goes at once.
    auto side = [](const Bounds& c, int k) { return k == 0 ? c.minX : k == 1 ? c.maxX : k == 2 ? c.minY : c.maxY; };
    int k = depth % 4;
    // Starts at side depth % 4; for example, depth 5 tries maxX, minY, maxY, then minX. If all
    // four agree, k is back at its start.
    for (int tries = 0; tries < 4; ++tries, k = (k + 1) % 4) {
        int32_t lo = INT32_MAX, hi = INT32_MIN;
        for (size_t i = begin; i < end; ++i) {
            lo = std::min(lo, side(m_items[i].box, k));
            hi = std::max(hi, side(m_items[i].box, k));
        }
        if (lo < hi)
            break;
    }
    // Both halves are non-empty here, as more than eight items remain.
    const size_t mid = (begin + end) / 2;
    std::nth_element(m_items.begin() + static_cast<std::ptrdiff_t>(begin),
                     m_items.begin() + static_cast<std::ptrdiff_t>(mid),
                     m_items.begin() + static_cast<std::ptrdiff_t>(end),
                     [&](const Item& p, const Item& q) { return side(p.box, k) < side(q.box, k); });
    const int32_t l = Build(begin, mid, index, depth + 1, spend);
    const int32_t r = Build(mid, end, index, depth + 1, spend);
    m_nodes[static_cast<size_t>(index)].left = l;
    m_nodes[static_cast<size_t>(index)].right = r;
    return index;
}
