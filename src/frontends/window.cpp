// PROVISIONAL: replaced by the window frontend.
#include "frontends/frontends.h"

namespace ag {

std::unique_ptr<Host> make_window_host(const Options&, std::string& error) {
  error = "the window frontend is not available in this build; use --headless";
  return nullptr;
}

}  // namespace ag
