// The printer rows: what a row's menu lines promise agrees with what the driver knows of the
// same printer.
#include "devices/printer_models.h"

#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quillet {
namespace {

// The resolution a menu line ends in ("...  180x182" gives 180 by 182); none for a line
// with a resolution field or none at all.
std::optional<std::pair<int, int>> LineResolution(std::string_view display) {
  const size_t blank = display.rfind(' ');
  const std::string_view last = display.substr(blank + 1);
  const size_t x = last.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  int across = 0;
  int down = 0;
  const auto [acrossEnd, acrossError] = std::from_chars(last.data(), last.data() + x, across);
  const auto [downEnd, downError] =
      std::from_chars(last.data() + x + 1, last.data() + last.size(), down);
  if (acrossError != std::errc() || acrossEnd != last.data() + x || downError != std::errc() ||
      downEnd != last.data() + last.size()) {
    return std::nullopt;
  }
  return std::pair{across, down};
}

TEST(PrinterRows, MenuResolutionsAreResolutionsTheModelOffers) {
  int checked = 0;
  for (const PrinterModel& model : PrinterModels()) {
    for (const MenuLine& line : model.MenuLines()) {
      const auto dots = LineResolution(line.display);
      if (!dots) continue;
      ++checked;
      bool offered = false;
      for (const ModelResolution& r : model.Resolutions()) {
        offered = offered || (r.x == dots->first && r.y == dots->second);
      }
      EXPECT_TRUE(offered) << model.name << ": the menu offers " << dots->first << "x"
                           << dots->second << ", the model does not";
    }
  }
  // All printer lines but the HP-RTL and PostScript ones name their dots.
  EXPECT_EQ(checked, 63);
}

// A line with a "clr" answer belongs to a model that prints colour; the answer starts "N"
// exactly where the model prints grey until asked for colour.
TEST(PrinterRows, ColourAnswersMatchTheModelsColour) {
  int answers = 0;
  for (const PrinterModel& model : PrinterModels()) {
    for (const MenuLine& line : model.MenuLines()) {
      if (line.display.find("clr: <y>") == std::string_view::npos) continue;
      ++answers;
      SCOPED_TRACE(std::string(line.display));
      EXPECT_TRUE(model.PrintsColour());
      ASSERT_EQ(line.option.size(), 5u);
      EXPECT_EQ(line.option[4] == 'N', model.colour == ModelColour::kGreyFirst)
          << "have answer " << line.option[4];
    }
  }
  EXPECT_EQ(answers, 34);
}

TEST(PrinterRows, EveryModelIsFoundByItsNumber) {
  for (const PrinterModel& model : PrinterModels()) {
    EXPECT_EQ(FindModel(model.number), &model) << model.name;
  }
}

}  // namespace
}  // namespace quillet
