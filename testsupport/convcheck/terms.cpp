/*
 * Builds symbolic 32-bit values as nodes that are stored once each, so two values with the same
 * normal form have the same id and compare as integers. A value is a sum, a constant plus
 * coefficients times bases, modulo 2^32; a base is an atom or an operation on other values.
 * Arithmetic goes through linear, which normalizes the sum, and other operations through op, which
 * folds constants and simplifies first; both end in intern. clear discards the nodes, so ids must
 * not be kept across it.
 */
#include "terms.h"

#include <algorithm>
#include <cstdio>

namespace convcheck {

namespace {

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

// The hash just picks where probing starts; same_node decides equality. A field added to Node must
// enter same_node, or different nodes would merge.
uint64_t hash_node(const Node &n) {
  uint64_t h = mix(mix(mix(n.kind, n.c), uint32_t(n.rep)), n.lin.size());
  for (auto &p : n.lin) h = mix(h, (uint64_t(p.first) << 32) | p.second);
  for (uint32_t a : n.args) h = mix(h, a);
  // intern keeps only the low bits of the hash, so the high bits are folded down into them.
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  return h ^ (h >> 32);
}

bool same_node(const Node &a, const Node &b) {
  return a.kind == b.kind && a.c == b.c && a.rep == b.rep && a.lin == b.lin && a.args == b.args;
}

// Moves the sign bit to the top and shifts back arithmetically: 0x8000 with 16 bits becomes
// 0x80000000, then 0xffff8000.
int32_t sext(uint32_t v, int bits) { return int32_t(v << (32 - bits)) >> (32 - bits); }

}  // namespace

// Evaluates an operation on constants. A missing operand reads as 0, and so does the result of a
// code not listed.
uint32_t fold(uint32_t code, const std::vector<uint32_t> &v) {
  auto a = [&](size_t i) { return i < v.size() ? v[i] : 0u; };
  switch (code) {
    case O_AND: return a(0) & a(1);
    case O_OR: return a(0) | a(1);
    case O_XOR: return a(0) ^ a(1);
    case O_NOR: return ~(a(0) | a(1));
    // Masking keeps the C++ shift defined and uses the low five bits of the amount, as MIPS
    // variable shifts do: 33 shifts by 1.
    case O_SRL: return a(0) >> (a(1) & 31);
    case O_SRA: return uint32_t(int32_t(a(0)) >> (a(1) & 31));
    case O_SLLV: return a(0) << (a(1) & 31);
    case O_SRLV: return a(0) >> (a(1) & 31);
    case O_SRAV: return uint32_t(int32_t(a(0)) >> (a(1) & 31));
    case O_SLT: return int32_t(a(0)) < int32_t(a(1)) ? 1 : 0;
    case O_SLTU: return a(0) < a(1) ? 1 : 0;
    case O_MULLO: return uint32_t(int64_t(int32_t(a(0))) * int32_t(a(1)));
    // Signed and unsigned high halves differ: 0xffffffff times 2 gives 0xffffffff here, as -1 * 2,
    // but 1 in O_MULUHI.
    case O_MULHI: return uint32_t(uint64_t(int64_t(int32_t(a(0))) * int32_t(a(1))) >> 32);
    case O_MULULO: return uint32_t(uint64_t(a(0)) * a(1));
    case O_MULUHI: return uint32_t((uint64_t(a(0)) * a(1)) >> 32);
    // Division by zero and 0x80000000 / -1, whose quotient does not fit, are undefined in C++;
    // both yield a fixed 0 instead.
    case O_DIVQ: return a(1) == 0 || (a(0) == 0x80000000u && a(1) == 0xffffffffu) ? 0 : uint32_t(int32_t(a(0)) / int32_t(a(1)));
    case O_DIVR: return a(1) == 0 || (a(0) == 0x80000000u && a(1) == 0xffffffffu) ? 0 : uint32_t(int32_t(a(0)) % int32_t(a(1)));
    case O_DIVUQ: return a(1) == 0 ? 0 : a(0) / a(1);
    case O_DIVUR: return a(1) == 0 ? 0 : a(0) % a(1);
    case O_LO16: return uint32_t(sext(a(0) & 0xffff, 16));
    case O_SEXT8: return uint32_t(sext(a(0) & 0xff, 8));
    case O_SEXT16: return uint32_t(sext(a(0) & 0xffff, 16));
    case O_ZEXT8: return a(0) & 0xff;
    case O_ZEXT16: return a(0) & 0xffff;
    default: return 0;
  }
}

Terms::Terms() { clear(); }

void Terms::clear() {
  nodes_.clear();
  // The slot count must remain a power of two, since intern uses size - 1 as a mask. A 0 marks a
  // free slot, which is why node id 0 is set aside below.
  slots_.assign(1024, 0);
  used_ = 0;
  nodes_.push_back(Node{});  // id 0: unused
  sp0_ = atom(A_SP0, {});
}

T Terms::intern(Node &&n) {
  // Growing at half full guarantees free slots, and so an end to the probing loops. With 1024
  // slots the table doubles on the call that finds 512 in use.
  if ((used_ + 1) * 2 > slots_.size()) {
    std::vector<T> grown(slots_.size() * 2, 0);
    const size_t mask = grown.size() - 1;
    for (T id : slots_) {
      if (!id) continue;
      // The stored nodes are already distinct, so rehashing looks for a free slot without
      // comparing them.
      size_t h = size_t(hash_node(nodes_[id])) & mask;
      while (grown[h]) h = (h + 1) & mask;
      grown[h] = id;
    }
    slots_.swap(grown);
  }
  const size_t mask = slots_.size() - 1;
  size_t h = size_t(hash_node(n)) & mask;
  for (; slots_[h]; h = (h + 1) & mask)
    if (same_node(nodes_[slots_[h]], n)) return slots_[h];
  const T id = T(nodes_.size());
  nodes_.push_back(std::move(n));
  slots_[h] = id;
  ++used_;
  return id;
}

T Terms::linear(uint32_t c, std::vector<std::pair<T, uint32_t>> lin) {
  // Sorting by base brings equal bases together, so the order in which a sum was built does not
  // affect its id.
  std::sort(lin.begin(), lin.end());
  std::vector<std::pair<T, uint32_t>> m;
  for (auto &p : lin) {
    if (!m.empty() && m.back().first == p.first)
      m.back().second += p.second;
    else
      m.push_back(p);
    // A cancelled base must vanish, or x - x would differ from constant 0: coefficients 1 and
    // 0xffffffff add up to 0.
    if (m.back().second == 0) m.pop_back();
  }
  // k * lo16(x) - k * lo16(y) with x - y constant: the two low halves of
  // addresses that share their high half differ as the addresses do.
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t i = 0; i < m.size() && !changed; ++i) {
      const Node &a = nodes_[m[i].first];
      if (a.kind != 2 || a.c != O_LO16) continue;
      for (size_t j = 0; j < m.size() && !changed; ++j) {
        const Node &b = nodes_[m[j].first];
        if (i == j || b.kind != 2 || b.c != O_LO16 || m[i].second + m[j].second != 0) continue;
        uint32_t d;
        if (!is_const(sub(a.args[0], b.args[0]), &d)) continue;
        // For lo16(x + 8) - lo16(x), d is 8 and the coefficient 1, so c grows by 8. Met in the
        // other order, -1 times -8 gives the same.
        c += m[i].second * d;
        const size_t hi = std::max(i, j), lo = std::min(i, j);
        // The higher index goes first, so that the lower one still names its element.
        m.erase(m.begin() + long(hi));
        m.erase(m.begin() + long(lo));
        changed = true;
      }
    }
  }
  Node n;
  n.kind = 0;
  n.c = c;
  n.lin = std::move(m);
  return intern(std::move(n));
}

// Wraps a bare atom or operation as 1 * base + 0. Callers thus hold sums, while the lin lists hold
// the unwrapped base ids.
T Terms::base_value(T base) { return linear(0, {{base, 1}}); }

T Terms::cst(uint32_t v) { return linear(v, {}); }

// Kind, key and rep together identify an atom; asking again with the same three returns the same
// value.
T Terms::atom(uint32_t kind, std::vector<uint32_t> key, int32_t rep) {
  Node n;
  n.kind = 1;
  n.c = kind;
  n.args = std::move(key);
  n.rep = rep;
  return base_value(intern(std::move(n)));
}

// *v is written only on success, and v may be null when just the answer matters.
bool Terms::is_const(T a, uint32_t *v) const {
  const Node &n = nodes_[a];
  if (n.kind != 0 || !n.lin.empty()) return false;
  if (v) *v = n.c;
  return true;
}

// b is a base id, as single_base returns it, not the sum that wraps it.
uint32_t Terms::coeff(T a, T b) const {
  for (auto &p : nodes_[a].lin)
    if (p.first == b) return p.second;
  return 0;
}

// Returns 0 unless the value is exactly one base with coefficient 1 and no constant; id 0 is free
// to mean this.
T Terms::single_base(T a) const {
  const Node &n = nodes_[a];
  if (n.kind == 0 && n.c == 0 && n.lin.size() == 1 && n.lin[0].second == 1) return n.lin[0].first;
  return 0;
}

T Terms::strip_const(T a) {
  const Node &n = nodes_[a];
  return linear(0, n.lin);
}

T Terms::add(T a, T b) {
  const Node &x = nodes_[a], &y = nodes_[b];
  // The list is copied because linear takes its own vector to sort and merge, and stored nodes
  // must not change.
  std::vector<std::pair<T, uint32_t>> lin = x.lin;
  lin.insert(lin.end(), y.lin.begin(), y.lin.end());
  return linear(x.c + y.c, std::move(lin));
}

T Terms::mulc(T a, uint32_t k) {
  const Node &x = nodes_[a];
  std::vector<std::pair<T, uint32_t>> lin = x.lin;
  for (auto &p : lin) p.second *= k;
  return linear(x.c * k, std::move(lin));
}

// Multiplying by 0xffffffff negates modulo 2^32.
T Terms::sub(T a, T b) { return add(a, mulc(b, 0xffffffffu)); }

T Terms::op(uint32_t code, std::vector<T> args) {
  std::vector<uint32_t> v;
  bool all = true;
  for (T a : args) {
    uint32_t c;
    if (is_const(a, &c)) v.push_back(c); else all = false;
  }
  // v lines up with args only when all are constant. The four excluded codes remain symbolic even
  // then, as fold has no case for them.
  if (all && code != O_FP && code != O_CMP && code != O_LWL && code != O_LWR) return cst(fold(code, v));
  uint32_t c0 = 0, c1 = 0;
  const bool k0 = args.size() > 0 && is_const(args[0], &c0);
  const bool k1 = args.size() > 1 && is_const(args[1], &c1);
  switch (code) {
    case O_OR:
    case O_XOR:
      if (k1 && c1 == 0) return args[0];
      if (k0 && c0 == 0) return args[1];
      break;
    case O_AND:
      if ((k1 && c1 == 0) || (k0 && c0 == 0)) return cst(0);
      if (k1 && c1 == 0xffffffffu) return args[0];
      break;
    case O_SRL: case O_SRA: case O_SLLV: case O_SRLV: case O_SRAV:
      // An amount of 32 also counts as no shift, matching the mask in fold.
      if (k1 && (c1 & 31) == 0) return args[0];
      break;
    default: break;
  }
  if (code == O_AND || code == O_OR || code == O_XOR || code == O_NOR || code == O_MULLO ||
      code == O_MULHI || code == O_MULULO || code == O_MULUHI)
    if (args.size() == 2 && args[1] < args[0]) std::swap(args[0], args[1]);
  Node n;
  n.kind = 2;
  n.c = code;
  n.args.assign(args.begin(), args.end());
  return base_value(intern(std::move(n)));
}

std::string Terms::show(T a) const {
  const Node &n = nodes_[a];
  char buf[64];
  if (n.kind == 1) {
    std::string s;
    std::snprintf(buf, sizeof buf, "atom%u", n.c);
    s = buf;
    for (size_t i = 0; i < n.args.size(); ++i) {
      std::snprintf(buf, sizeof buf, "%s%u", i ? "," : "(", n.args[i]);
      s += buf;
    }
    if (!n.args.empty()) s += ")";
    return s;
  }
  if (n.kind == 2) {
    std::snprintf(buf, sizeof buf, "op%u(", n.c);
    std::string s = buf;
    for (size_t i = 0; i < n.args.size(); ++i) {
      if (i) s += ',';
      s += show(n.args[i]);
    }
    return s + ")";
  }
  std::string s;
  for (auto &p : n.lin) {
    if (!s.empty()) s += " + ";
    if (p.second != 1) {
      // Coefficients print as signed, so 0xffffffff shows as -1.
      std::snprintf(buf, sizeof buf, "%d*", int32_t(p.second));
      s += buf;
    }
    s += show(p.first);
  }
  // A zero constant is left out unless nothing else was printed, so the value 0 shows as 0x0.
  if (n.c || s.empty()) {
    std::snprintf(buf, sizeof buf, "%s0x%x", s.empty() ? "" : " + ", n.c);
    s += buf;
  }
  return s;
}

}  // namespace convcheck
