#pragma once
#include "job/Figure.h"
#include "job/Planner.h"
#include "job/Spatial.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Which of the planner's connector searches an engine answers: each pairs
// other vertices and weighs them by its own rule.
enum class SearchKind { Children, ChildrenNearest, Nearest, Any };

// What the searches read of every figure, one record for each in a row: a
// search looks at millions of figures, and the figure objects lie all over
// memory.
struct SearchFigure {
    const TFigPoint* points;     // its vertices and their records, which
    const TFigVertexInfo* info;  // stay where they are once the kinds are set
    int32_t minX, minY, maxX, maxY;
    int32_t minKind;  // the lightest weight factor of its vertices, in tenths
    int32_t count;    // how many vertices it has
    int32_t stride;   // every how many the searches that stride take
    int32_t depth, container;
    bool smallKinds;  // every kind within 0 .. 10
    bool open;

    Box Bounds() const { return {minX, minY, maxX, maxY}; }
};

// The searches for connectors. Every partner Y already connected keeps the
// best figure X it could enter (with the vertices), in one heap: the best of
// all of them is the pair the plain scan would find first. The weights of a
// pair never change while the planner runs, and figures only ever leave the
// set still to be entered, so a partner's best needs a new search only when
// its X has been entered meanwhile.
//
// The figures to enter sit in trees of boxes (by depth where X is never
// shallower than its partner): a node's box holds its figures' boxes, it knows
// the lightest vertex weight below it and how many figures below it are still
// to be entered, so no pair in a node can weigh less than the bound its box
// and weight give, and an empty node is not opened.
//
// One engine serves search after search: Reset keeps the room it has made.
class SearchEngine {
public:
    using Figures = std::vector<std::unique_ptr<tfigura>>;
    using Pair = PlainPlanner::Pair;
    struct Hooks {
        const Figures* figures;                         // the job's list
        const std::vector<SearchFigure>* table;         // a record for each of them
        const std::vector<uint8_t>* connected;          // of each of them: 1 once connected
        std::function<bool(int32_t, int32_t)> allowed;  // the pair filter of the search
        std::function<bool(int32_t)> yEligible;         // Y apart from being connected
        std::function<bool(int64_t)> work;              // work done; false: cancelled
    };

    // A new search. xs: the figures the search may enter, ascending (every
    // figure of the job, or the children of one container: what the engine
    // keeps for each is sized by them); ys: the partners connected already;
    // log: the figures in the order they became connected. byDepth: X is
    // never shallower than its partner, so the figures to enter are kept by
    // depth and a partner looks only at its depth and deeper.
    void Reset(SearchKind kind, bool byDepth, const std::vector<int32_t>& xs, bool everyFigure,
               const std::vector<int32_t>& ys, Hooks hooks, const std::vector<int32_t>& log);

    // The best pair of every partner connected so far; none once cancelled.
    Pair Best();

private:
    struct Node {
        Box box;
        int32_t minKind;  // the lightest vertex weight in the subtree, in tenths
        int32_t active;   // figures in the subtree still to be entered
        int32_t parent, left, right;
        uint32_t begin, end;
    };
    struct Tree {
        int32_t key = 0;  // the depth of its figures (0 when not by depth)
        std::vector<int32_t> items;
        std::vector<Node> nodes;
    };
    // A vertex as the search pairs it: its point (shifted where the search
    // shifts it), its kind, whether it may be entered, its place, and the
    // factor it weighs a pair by (its kind where it may be entered, else 10).
    struct Vertex {
        TFigPoint p;
        int32_t kind, index, factor;
        bool allowed;
        // Vertex v at p: a vertex not to be entered weighs as kind 10.
        static Vertex At(TFigPoint p, const TFigVertexInfo& vi, int32_t v)
        {
            return {p, vi.Kind, v, vi.EntryAllowed ? vi.Kind : 10, vi.EntryAllowed != 0};
        }
    };
    // The partner's vertices as the search pairs them, with their box and
    // their lightest weight.
    struct Gathered {
        std::vector<Vertex> v;  // the first n of them
        size_t n = 0;
        int64_t minX, minY, maxX, maxY;
        int32_t minKind;
        bool smallKinds;  // every kind within 0 .. 10
    };
    // Trees of the figures to enter (all, and the open ones), by key.
    class Forest {
    public:
        void Clear() { m_used = 0; }
        Tree& Add(int32_t key);
        Tree* Find(int32_t key);
        Tree* begin() { return m_trees.data(); }
        Tree* end() { return m_trees.data() + m_used; }
        Tree* From(int32_t key);  // the first tree of key or more

    private:
        std::vector<Tree> m_trees;  // the first m_used in use, ascending by key
        size_t m_used = 0;
    };
    // A figure to enter as its tree is built: where its box's centre lies.
    struct Placed {
        int64_t x2, y2;  // twice the centre
        int32_t id;
    };
    struct Open {
        int64_t bound;
        Tree* tree;
        int32_t node;
        bool operator>(const Open& o) const { return bound != o.bound ? bound > o.bound : node > o.node; }
    };

    const tfigura& Fig(int32_t i) const { return *(*m_h.figures)[static_cast<size_t>(i)]; }
    const SearchFigure& Rec(int32_t i) const { return (*m_h.table)[static_cast<size_t>(i)]; }
    bool Connected(int32_t i) const { return (*m_h.connected)[static_cast<size_t>(i)] != 0; }

    void Build(Tree& t, bool open);
    int32_t BuildNode(Tree& t, size_t begin, size_t end, int32_t parent, int depth);
    static void Deactivate(Tree& t, int32_t leaf);
    int64_t LowerBound(const Box& a, int32_t ka, const Box& b, int32_t kb) const;
    void GatherPartner(int32_t i, Gathered& out) const;
    template <SearchKind K, bool Plain>
    static int64_t Weigh(const Vertex& a, const Vertex& b);
    template <SearchKind K, bool Plain>
    static int64_t RowBound(const Vertex& a, const Gathered& ys);
    template <SearchKind K, bool Plain>
    Pair BestOf(int32_t xi, int32_t yi, int64_t beat) const;
    template <SearchKind K>
    Pair BestOf(int32_t xi, int32_t yi, int64_t beat, bool plain) const;
    Pair Eval(int32_t xi, int32_t yi, int64_t beat) const;
    bool StillOpen(int32_t x);
    void Consider(int32_t xi, int32_t yi, const Box& yBox, int32_t yKind, Pair& best);
    void Search(Forest& trees, int32_t yi, const Box& yBox, int32_t yKind, Pair& best);
    void Push(int32_t yi);
    size_t Slot(int32_t x) const;
    bool IsX(int32_t x) const;
    bool Spend(int64_t units, bool flush = false);

    SearchKind m_kind = SearchKind::Any;
    bool m_byDepth = false;
    Hooks m_h;
    const std::vector<int32_t>* m_log = nullptr;
    size_t m_logPos = 0;
    bool m_everyFigure = false;
    std::vector<int32_t> m_xs;         // the figures to enter (unless every figure)
    std::vector<uint8_t> m_isX;        // by slot: to be entered when the engine began
    std::vector<uint8_t> m_active;     // and not yet seen entered
    std::vector<int32_t> m_leaf;       // leaf of each X in its tree of all figures
    std::vector<int32_t> m_openLeaf;   // and in its tree of open figures
    std::vector<uint32_t> m_listOpen;  // over the whole job, by partner: the places of its list that may be entered
    mutable Gathered m_yVertices;  // of the partner weighed last
    mutable int32_t m_yVerticesOf = -1;
    int64_t m_pending = 0;
    bool m_stopped = false;
    Forest m_all, m_open;
    std::vector<Pair> m_heap;    // the best pair of each partner, the least on top
    std::vector<Open> m_queue;   // the nodes a search will open, nearest on top
    std::vector<std::pair<int32_t, int32_t>> m_keyed;  // scratch: (key, figure)
    std::vector<Placed> m_placed;                      // scratch of a tree's build
};
