#include "airframe/triangulate.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace vz::airframe {
namespace {

// Rings are doubly linked lists of nodes; the outline runs counter-clockwise (y up) and the
// holes clockwise, so that after bridging one ring remains whose convex corners turn left.
struct Node {
    std::uint32_t i;
    double x, y;
    Node* prev = nullptr;
    Node* next = nullptr;
    bool steiner = false;
    bool removed = false;  // taken out of its ring (its links still lead back into it)
};

struct Ctx {
    std::deque<Node> nodes;
    std::vector<std::uint32_t>* out = nullptr;
    // Bounds the work on pathological input: an ear tried costs 16, a diagonal tried one and one
    // more for each point it looked at.
    std::size_t budget = 0;
    bool spend(std::size_t n = 1) {
        if (budget < n) {
            budget = 0;
            return false;
        }
        budget -= n;
        return true;
    }

    Node* insert(std::uint32_t i, double x, double y, Node* last) {
        Node& n = nodes.emplace_back(Node{i, x, y});
        if (!last) {
            n.prev = &n;
            n.next = &n;
        } else {
            n.next = last->next;
            n.prev = last;
            last->next->prev = &n;
            last->next = &n;
        }
        return &n;
    }
};

void remove(Node* p) {
    p->next->prev = p->prev;
    p->prev->next = p->next;
    p->removed = true;
}

// A node still in the ring, starting from one that may have been taken out: taking a node out
// twice would tie its neighbours into a ring that never closes. The links of taken-out nodes
// lead on to later ones and end at a node of the ring, or at the ring's last node, taken out
// with nothing left around it (its links point at itself).
Node* live(Node* p) {
    while (p->removed && p->next != p) p = p->next;
    return p;
}

// Twice the signed area of the triangle: positive for a left turn a -> b -> c.
double cross(const Node* a, const Node* b, const Node* c) {
    return (b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x);
}

bool equals(const Node* a, const Node* b) { return a->x == b->x && a->y == b->y; }

bool point_in_triangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
    return (cx - px) * (ay - py) >= (ax - px) * (cy - py) && (ax - px) * (by - py) >= (bx - px) * (ay - py) &&
           (bx - px) * (cy - py) >= (cx - px) * (by - py);
}

int sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

bool on_segment(const Node* p, const Node* q, const Node* r) {
    return q->x <= std::max(p->x, r->x) && q->x >= std::min(p->x, r->x) && q->y <= std::max(p->y, r->y) &&
           q->y >= std::min(p->y, r->y);
}

bool intersects(const Node* p1, const Node* q1, const Node* p2, const Node* q2) {
    int o1 = sign(cross(p1, q1, p2)), o2 = sign(cross(p1, q1, q2));
    int o3 = sign(cross(p2, q2, p1)), o4 = sign(cross(p2, q2, q1));
    if (o1 != o2 && o3 != o4) return true;
    if (o1 == 0 && on_segment(p1, p2, q1)) return true;
    if (o2 == 0 && on_segment(p1, q2, q1)) return true;
    if (o3 == 0 && on_segment(p2, p1, q2)) return true;
    if (o4 == 0 && on_segment(p2, q1, q2)) return true;
    return false;
}

// `visits` counts the points looked at.
bool intersects_polygon(const Node* a, const Node* b, std::size_t& visits) {
    const Node* p = a;
    do {
        ++visits;
        if (p->i != a->i && p->next->i != a->i && p->i != b->i && p->next->i != b->i && intersects(p, p->next, a, b))
            return true;
        p = p->next;
    } while (p != a);
    return false;
}

// Whether the diagonal a-b starts into the inside of the ring at a.
bool locally_inside(const Node* a, const Node* b) {
    return cross(a->prev, a, a->next) > 0 ? cross(a, b, a->next) <= 0 && cross(a, a->prev, b) <= 0
                                          : cross(a, b, a->prev) > 0 || cross(a, a->next, b) > 0;
}

bool middle_inside(const Node* a, const Node* b, std::size_t& visits) {
    const Node* p = a;
    bool inside = false;
    double px = (a->x + b->x) / 2, py = (a->y + b->y) / 2;
    do {
        ++visits;
        if (((p->y > py) != (p->next->y > py)) && p->next->y != p->y &&
            (px < (p->next->x - p->x) * (py - p->y) / (p->next->y - p->y) + p->x))
            inside = !inside;
        p = p->next;
    } while (p != a);
    return inside;
}

bool is_valid_diagonal(const Node* a, const Node* b, std::size_t& visits) {
    return a->next->i != b->i && a->prev->i != b->i && !intersects_polygon(a, b, visits) &&
           ((locally_inside(a, b) && locally_inside(b, a) && middle_inside(a, b, visits) &&
             (cross(a->prev, a, b->prev) != 0 || cross(a, b->prev, b) != 0)) ||
            (equals(a, b) && cross(a->prev, a, a->next) < 0 && cross(b->prev, b, b->next) < 0));
}

// Drops repeated and collinear points; returns a node of what is left.
Node* filter_points(Node* start, Node* end = nullptr) {
    if (!start) return start;
    start = live(start);
    end = end ? live(end) : start;
    Node* p = start;
    bool again;
    do {
        again = false;
        if (!p->steiner && (equals(p, p->next) || cross(p->prev, p, p->next) == 0)) {
            remove(p);
            p = end = p->prev;
            if (p == p->next) break;
            again = true;
        } else {
            p = p->next;
        }
    } while (again || p != end);
    return end;
}

// Cuts the ring along a-b into two rings; returns the copy of b in the second one.
Node* split_polygon(Ctx& cx, Node* a, Node* b) {
    Node* a2 = &cx.nodes.emplace_back(Node{a->i, a->x, a->y});
    Node* b2 = &cx.nodes.emplace_back(Node{b->i, b->x, b->y});
    Node* an = a->next;
    Node* bp = b->prev;
    a->next = b;
    b->prev = a;
    a2->next = an;
    an->prev = a2;
    b2->next = a2;
    a2->prev = b2;
    bp->next = b2;
    b2->prev = bp;
    return b2;
}

bool is_ear(const Node* ear) {
    const Node* a = ear->prev;
    const Node* b = ear;
    const Node* c = ear->next;
    if (cross(a, b, c) <= 0) return false;
    for (const Node* p = c->next; p != a; p = p->next) {
        if (!(p->x == a->x && p->y == a->y) && point_in_triangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) &&
            cross(p->prev, p, p->next) <= 0)
            return false;
    }
    return true;
}

void emit(Ctx& cx, const Node* a, const Node* b, const Node* c) {
    cx.out->push_back(a->i);
    cx.out->push_back(b->i);
    cx.out->push_back(c->i);
}

// A self-touching corner where two edges cross right next to each other gets its own
// triangle, which removes the crossing.
Node* cure_local_intersections(Ctx& cx, Node* start) {
    Node* p = start;
    do {
        Node* a = p->prev;
        Node* b = p->next->next;
        if (!equals(a, b) && intersects(a, p, p->next, b) && locally_inside(a, b) && locally_inside(b, a)) {
            emit(cx, a, p, b);
            remove(p);
            remove(p->next);
            p = start = b;
        }
        p = p->next;
    } while (p != start);
    return filter_points(p);
}

void earcut_linked(Ctx& cx, Node* ear, int pass);

void split_earcut(Ctx& cx, Node* start) {
    Node* a = start;
    do {
        Node* b = a->next->next;
        while (b != a->prev) {
            // Each diagonal tried counts, with every point it looked at.
            std::size_t visits = 1;
            const bool valid = a->i != b->i && is_valid_diagonal(a, b, visits);
            if (!cx.spend(visits)) return;
            if (valid) {
                Node* c = split_polygon(cx, a, b);
                a = filter_points(a, a->next);
                c = filter_points(c, c->next);
                earcut_linked(cx, a, 0);
                earcut_linked(cx, c, 0);
                return;
            }
            b = b->next;
        }
        a = a->next;
    } while (a != start);
}

void earcut_linked(Ctx& cx, Node* ear, int pass) {
    if (!ear) return;
    Node* stop = ear;
    while (ear->prev != ear->next) {
        if (!cx.spend(16)) return;
        Node* prev = ear->prev;
        Node* next = ear->next;
        if (is_ear(ear)) {
            emit(cx, prev, ear, next);
            remove(ear);
            ear = next->next;
            stop = next->next;
            continue;
        }
        ear = next;
        if (ear == stop) {
            if (pass == 0) {
                earcut_linked(cx, filter_points(ear), 1);
            } else if (pass == 1) {
                earcut_linked(cx, cure_local_intersections(cx, filter_points(ear)), 2);
            } else {
                split_earcut(cx, ear);
            }
            break;
        }
    }
}

double ring_area(std::span<const double> xy, std::size_t start, std::size_t end) {
    double sum = 0;
    for (std::size_t i = start, j = end - 1; i < end; j = i++)
        sum += (xy[2 * j] - xy[2 * i]) * (xy[2 * i + 1] + xy[2 * j + 1]);
    return sum;
}

// The ring's points as a linked list in the asked orientation.
Node* linked_list(Ctx& cx, std::span<const double> xy, std::size_t start, std::size_t end, bool ccw) {
    Node* last = nullptr;
    if (end <= start) return nullptr;
    // A point repeated right after itself is dropped at once: zero-length edges make every
    // diagonal look invalid and send the cutting round the whole ring for nothing.
    auto add = [&](std::size_t i) {
        if (last && last->x == xy[2 * i] && last->y == xy[2 * i + 1]) return;
        last = cx.insert(static_cast<std::uint32_t>(i), xy[2 * i], xy[2 * i + 1], last);
    };
    if (ccw == (ring_area(xy, start, end) > 0)) {
        for (std::size_t i = start; i < end; ++i) add(i);
    } else {
        for (std::size_t i = end; i-- > start;) add(i);
    }
    // The ring's end repeating its start (a ring of one point has nothing to drop).
    if (last && last->next != last && equals(last, last->next)) {
        Node* n = last->next;
        remove(last);
        last = n;
    }
    return last;
}

Node* leftmost(Node* start) {
    Node* p = start;
    Node* best = start;
    do {
        if (p->x < best->x || (p->x == best->x && p->y < best->y)) best = p;
        p = p->next;
    } while (p != start);
    return best;
}

bool sector_contains_sector(const Node* m, const Node* p) {
    return cross(m->prev, m, p->prev) > 0 && cross(p->next, m, p->prev) > 0;
}

// The outline point that the hole's leftmost point can be joined to without crossing.
Node* find_hole_bridge(Node* hole, Node* outer) {
    Node* p = outer;
    double hx = hole->x, hy = hole->y, qx = -INFINITY;
    Node* m = nullptr;
    do {
        if (hy <= p->y && hy >= p->next->y && p->next->y != p->y) {
            double x = p->x + (hy - p->y) * (p->next->x - p->x) / (p->next->y - p->y);
            if (x <= hx && x > qx) {
                qx = x;
                m = p->x < p->next->x ? p : p->next;
                if (x == hx) return m;
            }
        }
        p = p->next;
    } while (p != outer);
    if (!m) return nullptr;
    Node* stop = m;
    double mx = m->x, my = m->y, tan_min = INFINITY;
    p = m;
    do {
        if (hx >= p->x && p->x >= mx && hx != p->x &&
            point_in_triangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y)) {
            double tan = std::fabs(hy - p->y) / (hx - p->x);
            if (locally_inside(p, hole) &&
                (tan < tan_min || (tan == tan_min && (p->x > m->x || (p->x == m->x && sector_contains_sector(m, p)))))) {
                m = p;
                tan_min = tan;
            }
        }
        p = p->next;
    } while (p != stop);
    return m;
}

Node* eliminate_holes(Ctx& cx, std::span<const double> xy, std::span<const std::uint32_t> starts, std::size_t count,
                      Node* outer) {
    std::vector<Node*> queue;
    for (std::size_t h = 0; h < starts.size(); ++h) {
        std::size_t s = starts[h];
        std::size_t e = h + 1 < starts.size() ? starts[h + 1] : count;
        Node* list = linked_list(cx, xy, s, e, false);
        if (!list) continue;
        if (list == list->next) list->steiner = true;
        queue.push_back(leftmost(list));
    }
    std::stable_sort(queue.begin(), queue.end(), [](const Node* a, const Node* b) {
        return a->x < b->x || (a->x == b->x && a->y < b->y);
    });
    for (Node* hole : queue) {
        Node* bridge = find_hole_bridge(hole, outer);
        if (!bridge) continue;
        Node* reverse = split_polygon(cx, bridge, hole);
        filter_points(reverse, reverse->next);
        outer = filter_points(bridge, bridge->next);
    }
    return outer;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> triangulate(std::span<const double> xy,
                                                      std::span<const std::uint32_t> hole_starts) {
    if (xy.size() % 2 != 0) return std::nullopt;
    const std::size_t count = xy.size() / 2;
    if (count > 0xFFFFFFFFu) return std::nullopt;
    for (double v : xy)
        if (!std::isfinite(v)) return std::nullopt;
    std::uint32_t prev = 0;
    for (std::uint32_t s : hole_starts) {
        if (s < prev || s > count) return std::nullopt;
        prev = s;
    }
    std::vector<std::uint32_t> out;
    Ctx cx;
    cx.out = &out;
    // Ear clipping is quadratic per ear in the worst case, and cutting a ring that has no ear
    // left tries every diagonal; this bounds a runaway on adversarial rings far above anything a
    // builder draws.
    cx.budget = 1024 * (count + 16) * (count + 16);
    std::size_t outer_end = hole_starts.empty() ? count : hole_starts[0];
    Node* outer = linked_list(cx, xy, 0, outer_end, true);
    if (!outer || outer->next == outer->prev) return out;
    if (!hole_starts.empty()) outer = eliminate_holes(cx, xy, hole_starts, count, outer);
    earcut_linked(cx, outer, 0);
    return out;
}

}  // namespace vz::airframe
