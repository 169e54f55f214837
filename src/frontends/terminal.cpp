// PROVISIONAL: replaced by the terminal frontend.
#include "frontends/frontends.h"

namespace ag {

std::unique_ptr<Host> make_terminal_host(const Options&, std::string& error) {
  error = "the terminal frontend is not available in this build; use --headless";
  return nullptr;
}

}  // namespace ag
