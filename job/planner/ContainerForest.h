#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The containers found so far as trees: each figure's container above it
// and its children in a list, so hanging a figure elsewhere, with everything
// below it, costs no allocation. The figures lie in the order they are given
// (that of the container tree: figures of like boxes together), so the walk
// down a long chain of nested figures reads its rows nearly in turn.
class ContainerForest {
public:
    explicit ContainerForest(const std::vector<int32_t>& order) : m_links(order.size()), m_slot(order.size()), m_id(order)
    {
        for (size_t k = 0; k < order.size(); ++k)
            m_slot[static_cast<size_t>(order[k])] = static_cast<int32_t>(k);
    }

    // The figures in the order they lie.
    const std::vector<int32_t>& Order() const { return m_id; }

    // Figure x, a root, goes below `parent`.
    void Link(int32_t x, int32_t parent)
    {
        const int32_t sx = Slot(x), sp = Slot(parent);
        Links& l = At(sx);
        Links& p = At(sp);
        l.up = sp;
        l.prev = -1;
        l.next = p.first;
        if (l.next >= 0)
            At(l.next).prev = sx;
        p.first = sx;
    }
    // Figure x leaves its container and becomes a root.
    void Unlink(int32_t x)
    {
        Links& l = At(Slot(x));
        if (l.prev >= 0)
            At(l.prev).next = l.next;
        else
            At(l.up).first = l.next;
        if (l.next >= 0)
            At(l.next).prev = l.prev;
        l.up = l.next = l.prev = -1;
    }
    // Calls visit(x) for root and everything below it, parents first; where
    // visit answers false, what lies below x is passed over.
    template <typename Visit>
    void Walk(int32_t root, Visit visit)
    {
        m_stack.assign(1, Slot(root));
        while (!m_stack.empty()) {
            const int32_t k = m_stack.back();
            m_stack.pop_back();
            if (visit(m_id[static_cast<size_t>(k)]))
                for (int32_t c = At(k).first; c >= 0; c = At(c).next)
                    m_stack.push_back(c);
        }
    }
    // A figure's depth, once the first pass is over: kept with its links,
    // as moving a tree reads them together.
    int32_t& Depth(int32_t x) { return At(Slot(x)).depth; }
    std::vector<int32_t> Depths() const
    {
        std::vector<int32_t> depths(m_links.size());
        for (size_t k = 0; k < m_links.size(); ++k)
            depths[static_cast<size_t>(m_id[k])] = m_links[k].depth;
        return depths;
    }
    // Root and everything below it go `delta` deeper; note(place, depth) is
    // told the place of each in the given order, and its new depth.
    template <typename Note>
    int64_t Deepen(int32_t root, int32_t delta, Note note)
    {
        int64_t moved = 0;
        m_stack.clear();
        for (int32_t k = Slot(root);;) {
            Links& l = At(k);
            l.depth += delta;
            note(k, l.depth);
            ++moved;
            // Down to the first child at once (a chain needs no stack), its
            // siblings later.
            if (l.first >= 0) {
                for (int32_t c = At(l.first).next; c >= 0; c = At(c).next)
                    m_stack.push_back(c);
                k = l.first;
            } else if (!m_stack.empty()) {
                k = m_stack.back();
                m_stack.pop_back();
            } else {
                return moved;
            }
        }
    }
    // The children of every figure, in list order.
    std::vector<std::vector<int32_t>> Children() const
    {
        std::vector<std::vector<int32_t>> children(m_links.size());
        for (size_t x = 0; x < m_links.size(); ++x)
            if (const int32_t up = m_links[static_cast<size_t>(m_slot[x])].up; up >= 0)
                children[static_cast<size_t>(m_id[static_cast<size_t>(up)])].push_back(static_cast<int32_t>(x));
        return children;
    }

private:
    // A figure's links (places in the order), together: a walk reads a
    // child's next sibling and then its first child.
    struct Links {
        int32_t up = -1, first = -1, next = -1, prev = -1, depth = 0;
    };
    int32_t Slot(int32_t x) const { return m_slot[static_cast<size_t>(x)]; }
    Links& At(int32_t k) { return m_links[static_cast<size_t>(k)]; }

    std::vector<Links> m_links;
    std::vector<int32_t> m_slot, m_id;  // a figure's place, and the figure at a place
    std::vector<int32_t> m_stack;
};
