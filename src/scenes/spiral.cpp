#include "scenes/scenes.h"

namespace ag {

bool spiral(Show&) { return true; }

}  // namespace ag
