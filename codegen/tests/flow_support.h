// Test support for set lowering, label optimisation and cross jumping:
// a fixture that gives every test a fresh tree arena and counters, chain
// builders, a compact listing of a chain, and a small interpreter of the
// word-level trees that set lowering produces (the oracle the set tests
// check the lowered trees against, next to sets computed on the host).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cse.h"
#include "globals.h"
#include "report.h"
#include "tree.h"

namespace flowtest {

class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_settings();
    reset_errors();
    reset_cse();
    initialize_tree();
    mark_ = alloc_mark(&tree_heap);
    ASSERT_NE(mark_, nullptr);
  }
  void TearDown() override { alloc_release(&tree_heap, mark_); }

  // Runs a writer into a text file and returns what it wrote.
  template <typename F>
  static std::string capture(F &&write) {
    std::string path = ::testing::TempDir() + "flow_capture.txt";
    rt::Text f;
    rt::rewrite(f, path);
    write(f);
    rt::close(f);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::remove(path.c_str());
    return ss.str();
  }

  static std::string dump_tree(tree_node *root) {
    return capture([&](rt::Text &f) { print_tree(f, root, 2147483647, 2147483647); });
  }

  void *mark_ = nullptr;
};

// ---- chains ----

struct Chain {
  tree_node *head = nullptr;
  tree_node *last = nullptr;
  tree_node *add(tree_node *s) {
    if (head == nullptr) {
      head = s;
    } else {
      last->next = s;
      s->prior = last;
    }
    last = s;
    return s;
  }
};

inline tree_node *op(Uopcode opc) { return build_op(opc); }

inline tree_node *label(int32_t id, uint8_t lexlev = 0, int32_t length = 0) {
  tree_node *l = build_op(Ulab);
  l->u.I1 = id;
  l->u.Lexlev = lexlev;
  l->u.Length = length;
  return l;
}

inline tree_node *jump(Uopcode opc, tree_node *target, tree_node *cond = nullptr,
                       uint8_t lexlev = 0) {
  tree_node *j = build_op(opc);
  j->op1 = cond;
  j->op2 = target;
  j->u.I1 = target != nullptr ? target->u.I1 : 0;
  j->u.Lexlev = lexlev;
  return j;
}

// A 4-byte variable of block 1 at the offset.
inline tree_node *lod(int32_t offset, Datatype t = Jdt, Memtype m = Mmt) {
  tree_node *n = build_op(Ulod);
  n->u.Dtype = t;
  n->u.Mtype = m;
  n->u.I1 = 1;
  n->u.offset = offset;
  n->u.Length = 4;
  return n;
}

inline tree_node *str(int32_t offset, tree_node *value, Datatype t = Jdt, Memtype m = Mmt) {
  tree_node *n = build_op(Ustr);
  n->u.Dtype = t;
  n->u.Mtype = m;
  n->u.I1 = 1;
  n->u.offset = offset;
  n->u.Length = 4;
  n->op1 = value;
  return n;
}

inline tree_node *bin(Uopcode opc, tree_node *a, tree_node *b, Datatype t = Jdt) {
  tree_node *n = build_2op(opc, a, b);
  n->u.Dtype = t;
  return n;
}

// One line per statement still on the chain (Unop left out): the mnemonic,
// then for jumps " L" and the target's I1 and, when not 0, " lexlev=".
// Labels show their I1.
inline std::string listing(tree_node *head) {
  std::string s;
  for (tree_node *n = head; n != nullptr; n = n->next) {
    if (n->u.Opc == Unop) continue;
    std::string_view name = opc_name[n->u.Opc];
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    s += name;
    switch (n->u.Opc) {
      case Ulab:
        s += " " + std::to_string(n->u.I1);
        break;
      case Uujp: case Ufjp: case Utjp:
        s += " L" + (n->op2 != nullptr ? std::to_string(n->op2->u.I1) : std::string("?"));
        if (n->u.Lexlev != 0) s += " lexlev=" + std::to_string(n->u.Lexlev);
        break;
      case Ustr: case Ulod:
        s += " " + std::to_string(n->u.offset);
        break;
      default:
        break;
    }
    s += '\n';
  }
  return s;
}

// Every prior link matches the next links.
inline bool links_consistent(tree_node *head) {
  for (tree_node *n = head; n != nullptr && n->next != nullptr; n = n->next)
    if (n->next->prior != n) return false;
  return true;
}

// ---- sets on the host ----

using Elements = std::set<int32_t>;

// The bytes of a set of `bytes` bytes holding the elements.
inline std::vector<uint8_t> set_bytes(const Elements &e, int32_t bytes, bool le) {
  std::vector<uint8_t> b(std::size_t(bytes), 0);
  for (int32_t i : e) {
    if (i < 0 || i >= bytes * 8) continue;
    b[std::size_t(i / 8)] |= uint8_t(le ? 1u << (i % 8) : 0x80u >> (i % 8));
  }
  return b;
}

// A register field of the elements from `from` on (n bits).
inline uint32_t field(const Elements &e, int32_t from, int32_t n, bool le) {
  uint32_t r = 0;
  for (int32_t i : e) {
    int32_t k = i - from;
    if (k < 0 || k >= n) continue;
    r |= le ? uint32_t(1) << k : uint32_t(0x80000000u) >> k;
  }
  return r;
}

// The hexadecimal text of a set constant of `bytes` bytes.
inline std::string set_text(const Elements &e, int32_t bytes, bool le) {
  int32_t digits = bytes * 2;
  std::vector<int> v(std::size_t(digits), 0);
  for (int32_t i : e) {
    if (i < 0 || i >= bytes * 8) continue;
    int32_t d = i / 4;
    if (le) v[std::size_t(digits - 1 - d)] |= 1 << (i % 4);
    else v[std::size_t(d)] |= 8 >> (i % 4);
  }
  std::string s;
  for (int x : v) s += "0123456789ABCDEF"[x];
  return s;
}

// ---- the interpreter ----

// Memory of one block of variables (block 1, addressed from 0), and the
// literal area where set constants used as addresses are placed.
class Machine {
 public:
  explicit Machine(bool le) : le_(le), mem_(4096, 0) {}

  std::vector<uint8_t> &memory() { return mem_; }

  void put_set(int32_t offset, const Elements &e, int32_t bytes) {
    auto b = set_bytes(e, bytes, le_);
    std::copy(b.begin(), b.end(), mem_.begin() + offset);
  }
  std::vector<uint8_t> bytes(int32_t offset, int32_t n) const {
    return std::vector<uint8_t>(mem_.begin() + offset, mem_.begin() + offset + n);
  }

  uint32_t load(int64_t addr, int32_t len, Datatype t) {
    if (addr < 0 || addr + len > int64_t(mem_.size()) || len < 1 || len > 4) {
      ADD_FAILURE() << "load of " << len << " bytes at " << addr;
      return 0;
    }
    uint32_t v = 0;
    for (int32_t i = 0; i < len; ++i) {
      uint32_t byte = mem_[std::size_t(addr + i)];
      v |= le_ ? byte << (8 * i) : byte << (8 * (len - 1 - i));
    }
    if (t == Sdt && !le_ && len < 4) v <<= 32 - 8 * len;  // a short set left-aligned
    return v;
  }

  void store(int64_t addr, int32_t len, Datatype t, uint32_t v) {
    if (addr < 0 || addr + len > int64_t(mem_.size()) || len < 1 || len > 4) {
      ADD_FAILURE() << "store of " << len << " bytes at " << addr;
      return;
    }
    if (t == Sdt && !le_ && len < 4) v >>= 32 - 8 * len;
    for (int32_t i = 0; i < len; ++i) {
      int32_t shift = le_ ? 8 * i : 8 * (len - 1 - i);
      mem_[std::size_t(addr + i)] = uint8_t(v >> shift);
    }
  }

  uint32_t eval(tree_node *n) {
    if (n == nullptr) {
      ADD_FAILURE() << "missing operand";
      return 0;
    }
    auto a = [&] { return eval(n->op1); };
    auto b = [&] { return eval(n->op2); };
    bool sgn = n->u.Dtype == Jdt || n->u.Dtype == Idt;
    switch (n->u.Opc) {
      case Uldc:
        if (n->u.Dtype == Sdt) return literal(n);
        return uint32_t(n->u.Constval.Ival);
      case Ulod:
        if (n->u.Mtype != Mmt || n->u.I1 != 1) ADD_FAILURE() << "load outside block 1";
        return load(n->u.offset, n->u.Length, Datatype(n->u.Dtype));
      case Ulda:
        return uint32_t(n->u.offset);
      case Uilod: case Uisld:
        return load(int64_t(a()) + n->u.offset, n->u.Length, Datatype(n->u.Dtype));
      case Uadd: return a() + b();
      case Usub: return a() - b();
      case Umpy: return a() * b();
      case Uand: return a() & b();
      case Uior: return a() | b();
      // Word pieces of large set operators, which translation lowers later.
      case Uuni: return a() | b();
      case Uint: return a() & b();
      case Udif: { uint32_t x = a(); return x & ~b(); }
      case Uxor: return a() ^ b();
      case Unot: return ~a();
      case Uneg: return 0u - a();
      case Ushl: { uint32_t x = a(); return x << (b() & 31); }
      case Ushr: {
        uint32_t x = a();
        uint32_t k = b() & 31;
        return sgn ? uint32_t(int32_t(x) >> k) : x >> k;
      }
      case Ules: case Uleq: case Ugrt: case Ugeq: case Uequ: case Uneq: case Umax: case Umin: {
        uint32_t x = a();
        uint32_t y = b();
        bool lt = sgn ? int32_t(x) < int32_t(y) : x < y;
        switch (n->u.Opc) {
          case Ules: return lt;
          case Uleq: return lt || x == y;
          case Ugrt: return !lt && x != y;
          case Ugeq: return !lt;
          case Uequ: return x == y;
          case Uneq: return x != y;
          case Umax: return lt ? y : x;
          default: return lt ? x : y;
        }
      }
      case Ucg1:
        return a() != 0 ? b() : 0;
      default:
        ADD_FAILURE() << "cannot evaluate " << opc_name[n->u.Opc];
        return 0;
    }
  }

  // Runs the stores of a chain from s (Ustr, Upar into block 1, Uistr,
  // Uisst), stopping at the end or at `end`.
  void run(tree_node *s, tree_node *end = nullptr) {
    for (; s != nullptr && s != end; s = s->next) {
      switch (s->u.Opc) {
        case Ustr: case Upar:
          store(s->u.offset, s->u.Length, Datatype(s->u.Dtype), eval(s->op1));
          break;
        case Uistr: case Uisst:
          store(int64_t(eval(s->op1)) + s->u.offset, s->u.Length, Datatype(s->u.Dtype),
                eval(s->op2));
          break;
        case Unop:
          break;
        default:
          ADD_FAILURE() << "cannot run " << opc_name[s->u.Opc];
      }
    }
  }

 private:
  // A large set constant evaluates to the address of its bytes.
  uint32_t literal(tree_node *n) {
    auto it = literals_.find(n);
    if (it != literals_.end()) return it->second;
    uint32_t addr = next_literal_;
    int32_t digits = n->u.Constval.Ival;
    int32_t bytes = (digits + 1) / 2;
    for (int32_t i = 0; i < bytes * 8; ++i) {
      int32_t d = i / 4;
      if (d >= digits) break;
      char c = n->u.Constval.Chars[le_ ? digits - 1 - d : d];
      int v = c >= 'A' ? c - 'A' + 10 : c - '0';
      bool in = le_ ? (v >> (i % 4)) & 1 : (v >> (3 - i % 4)) & 1;
      if (in) mem_[addr + std::size_t(i / 8)] |= uint8_t(le_ ? 1u << (i % 8) : 0x80u >> (i % 8));
    }
    next_literal_ += uint32_t(bytes + 8);
    literals_[n] = addr;
    return addr;
  }

  bool le_;
  std::vector<uint8_t> mem_;
  std::map<const tree_node *, uint32_t> literals_;
  uint32_t next_literal_ = 2048;
};

}  // namespace flowtest
