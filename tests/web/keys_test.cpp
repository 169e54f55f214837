// The page's keyboard: browser key codes to the show's set-1 codes.
#include "web/keys.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

#include "app/keys.h"
#include "display/display.h"

namespace ag {
namespace {

TEST(PageKeys, BrowserCodesGiveTheWindowsMakeCodes) {
  // The keys a viewer reaches for, and one of each block.
  const struct {
    const char* code;
    const char* name;  // as --keys names it
  } cases[] = {{"Escape", "esc"}, {"Space", "space"}, {"Enter", "enter"}, {"KeyA", "a"}, {"KeyZ", "z"},
               {"Digit0", "0"},   {"F1", "f1"},       {"F12", "f12"},     {"Tab", "tab"}};
  for (const auto& c : cases) {
    const auto code = set1_code_of_dom(c.code);
    ASSERT_TRUE(code) << c.code;
    EXPECT_EQ(code, scan_code_of(c.name)) << c.code;
  }
  EXPECT_EQ(set1_code_of_dom("ArrowUp"), set1_code_of_dom("Numpad8"));  // the E0 prefix dropped, as in the window
  EXPECT_FALSE(set1_code_of_dom("Fn"));
  EXPECT_FALSE(set1_code_of_dom("escape"));

  // The table the page's script reads back: every line "Code make", each
  // code once, every make code a press.
  std::istringstream table(dom_key_table());
  std::set<std::string> codes;
  std::string code;
  int make = 0;
  while (table >> code >> make) {
    EXPECT_TRUE(codes.insert(code).second) << code << " twice";
    EXPECT_EQ(set1_code_of_dom(code), make) << code;
    EXPECT_TRUE(make > 0 && make < 0x80) << code;
  }
  EXPECT_GT(codes.size(), 100u);
}

}  // namespace
}  // namespace ag
