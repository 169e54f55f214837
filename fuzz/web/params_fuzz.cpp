// The page's URL parameters on arbitrary query strings. A query is either
// taken, with values inside the command line's ranges and nothing that
// reaches beyond the page (no files, no other mode), or refused with one
// line the page can show as it is: at most 1,000 bytes, with no control
// byte, whatever the URL held. Parsing twice gives the same.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "web/params.h"

using namespace ag;

namespace {

// No C0 control, no DEL, and no C1 control in UTF-8 (C2 80 to C2 9F):
// nothing that breaks the line or speaks to a terminal a log goes to.
bool free_of_controls(const std::string& s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return false;
    if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xa0 &&
        static_cast<unsigned char>(s[i + 1]) >= 0x80)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view query(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto page = parse_page_query(query, error);
  std::string error2;
  const auto again = parse_page_query(query, error2);
  FUZZ_CHECK(page.has_value() == again.has_value() && error == error2);
  if (!page) {
    FUZZ_CHECK(!error.empty());
    FUZZ_CHECK(error.size() <= 1000);
    FUZZ_CHECK(free_of_controls(error));
    return 0;
  }
  const Options& o = page->run;
  FUZZ_CHECK(o.mode == RunMode::Window);
  FUZZ_CHECK(o.trace_path.empty() && o.dump_dir.empty() && o.save_keys_path.empty() && o.record_path.empty() &&
             o.frames_dir.empty());
  FUZZ_CHECK(o.fps <= 1000);
  FUZZ_CHECK(o.speed >= 0.25 && o.speed <= 4);
  FUZZ_CHECK(o.clip.first <= o.clip.last);
  FUZZ_CHECK(page->bench <= 100);
  for (std::size_t i = 0; i < o.keys.size(); ++i) {
    FUZZ_CHECK(o.keys[i].poll >= 1 && (o.keys[i].scan_code & 0x7f) != 0);
    if (i > 0) FUZZ_CHECK(o.keys[i - 1].poll <= o.keys[i].poll);
  }
  return 0;
}
