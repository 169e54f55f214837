#include "scenes/scenes.h"

namespace ag {

bool terrain(Show&) { return true; }

}  // namespace ag
