// Reloading a spilled value: a node whose value the register manager put
// into a spill temporary gets a new register and the value back from the
// frame, and the temporary is released.
#pragma once

#include "tree.h"

void restore_from_temp(tree_node *node);
