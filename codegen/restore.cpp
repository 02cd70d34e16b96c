#include "restore.h"

#include "emit.h"
#include "eval.h"
#include "frame.h"
#include "globals.h"
#include "regs.h"
#include "report.h"
#include "temps.h"

namespace {

constexpr std::string_view kModule = "eval";
constexpr std::string_view msg_extended = "extended floating point type not yet supported";
constexpr std::string_view msg_unknown_type = "unknown temporary type";

int32_t round_up4(int32_t n) { return int32_t((uint32_t(n) + 3u) & ~3u); }

}  // namespace

void restore_from_temp(tree_node *node) {
  Datatype t = result_type(node);
  unsigned index = node->temp;
  int32_t offset = temp_offset(index);  // reports a temporary that is not in use
  int32_t size = lookup_temp(index)->size;

  unsigned op;
  unsigned r;
  switch (t) {
    case Qdt:
    case Rdt:
      r = get_free_fp_reg(node, reg_kind_tab[t], temp_usage_count(index));
      op = t == Qdt ? zl_d : zl_s;
      break;
    case Adt: case Fdt: case Hdt: case Jdt: case Ldt: case Sdt: case Gdt: case Ndt:
      r = get_free_reg(node, temp_usage_count(index));
      // A 64-bit register was stored whole (sd): load it whole, or the
      // big-endian word at the temporary's start would be its upper half.
      op = size > 4 && opcode_arch == 1 ? zld : zlw;
      break;
    case Idt:
    case Kdt:
      r = get_free_reg(node, temp_usage_count(index));
      op = zld;
      break;
    case Xdt:
      internal_error(1231, kModule, msg_extended);
    default:
      internal_error(1253, kModule, msg_unknown_type);
  }
  node->reg = uint8_t(r);

  // Under a reversed stack a temporary is addressed from its far end, as
  // the store that filled it addressed it.
  int32_t off = reversed_stack ? frame_offset1(offset + round_up4(size)) : frame_offset1(offset);
  if (op == zld && opcode_arch == 0) {
    emit_rob(zlw, r, off, frame_pointer);
    emit_rob(zlw, r + 1, off + 4, frame_pointer);
  } else {
    emit_rob(op, r, off, frame_pointer);
  }
  free_temp(index);
  node->temp = 0;
}
