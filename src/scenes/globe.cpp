#include "scenes/scenes.h"

namespace ag {

bool globe(Show&) { return true; }

}  // namespace ag
