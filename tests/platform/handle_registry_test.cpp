// Far addresses for the caller's routines, texts and blocks: distinct and never nil,
// found again only as the kind registered, texts kept to 255 characters.
#include "platform/handle_registry.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace quillet::platform {
namespace {

// Checks how HandleRegistry ties segment:offset addresses to callbacks, option strings and memory,
// and how it finds them again by kind. The Registry fixture registers one entry of each of the
// four kinds, and its tests then look up, update and unregister through those saved addresses. The
// last test fills a registry of its own with a thousand texts. Show writes an address in hex for
// the failure messages.
std::string Show(FarAddress address) {
  char text[16];
  snprintf(text, sizeof text, "%04X:%04X", address.segment, address.offset);
  return text;
}

// gtest builds a new fixture object for each test, so an entry updated or unregistered in one test
// is back in its first state for the next.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    // Adding 1000 makes the result recognisable: code 1 must come back as 1001, which shows that
    // this routine ran.
    key_ = handles_.RegisterKeyRoutine([](uint16_t code) -> uint16_t { return code + 1000; });
    // The routine appends to the fixture's shown_, so a call made through the registry leaves a
    // trace the test can read.
    text_ = handles_.RegisterTextRoutine([this](std::string_view text) { shown_ += text; });
    options_ = handles_.RegisterOptionText("/FL /L8,6");
    memory_ = handles_.RegisterMemoryBlock(block_);
  }

  HandleRegistry handles_;
  uint8_t block_[32] = {};
  std::string shown_;
  FarAddress key_, text_, options_, memory_;
};

TEST_F(Registry, AddressesAreDistinctAndNeverNil) {
  std::set<std::pair<uint16_t, uint16_t>> seen;
  for (FarAddress address : {key_, text_, options_, memory_}) {
    EXPECT_FALSE(address.IsNil()) << Show(address);
    // insert reports false in second when the pair is already in the set, which is how a repeated
    // address shows up.
    EXPECT_TRUE(seen.insert({address.segment, address.offset}).second)
        << Show(address) << " handed out twice";
  }
  // A freed address is not handed out again while fresh ones remain.
  handles_.Unregister(options_);
  // The set still holds the address of the freed options_ entry, so handing that one out again
  // would make the insert below fail.
  FarAddress next = handles_.RegisterOptionText("/B50");
  EXPECT_FALSE(next.IsNil());
  EXPECT_TRUE(seen.insert({next.segment, next.offset}).second) << Show(next) << " reused";
}

TEST_F(Registry, EachAddressFindsOnlyItsOwnKind) {
  ASSERT_NE(handles_.FindKeyRoutine(key_), nullptr);
  EXPECT_EQ((*handles_.FindKeyRoutine(key_))(1), 1001);
  ASSERT_NE(handles_.FindTextRoutine(text_), nullptr);
  (*handles_.FindTextRoutine(text_))("Writing");
  EXPECT_EQ(shown_, "Writing");
  ASSERT_NE(handles_.FindOptionText(options_), nullptr);
  EXPECT_EQ(*handles_.FindOptionText(options_), "/FL /L8,6");
  ASSERT_NE(handles_.FindMemoryBlock(memory_), nullptr);
  // Comparing pointers, not contents, requires the registry to refer to the caller's own block; a
  // copy with the same 32 bytes would fail here.
  EXPECT_EQ(handles_.FindMemoryBlock(memory_)->data(), block_);
  EXPECT_EQ(handles_.FindMemoryBlock(memory_)->size(), sizeof block_);

  for (FarAddress address : {text_, options_, memory_}) {
    EXPECT_EQ(handles_.FindKeyRoutine(address), nullptr) << Show(address);
  }
  for (FarAddress address : {key_, options_, memory_}) {
    EXPECT_EQ(handles_.FindTextRoutine(address), nullptr) << Show(address);
  }
  for (FarAddress address : {key_, text_, memory_}) {
    EXPECT_EQ(handles_.FindOptionText(address), nullptr) << Show(address);
  }
  for (FarAddress address : {key_, text_, options_}) {
    EXPECT_EQ(handles_.FindMemoryBlock(address), nullptr) << Show(address);
  }
}

TEST_F(Registry, AddressesNeverRegisteredFindNothing) {
  FarAddress nil{};
  // Keeps a registered segment and changes only the offset, so a lookup that matched on the
  // segment alone would be caught.
  FarAddress otherOffset{key_.segment, static_cast<uint16_t>(key_.offset + 1)};
  // Counts up from memory_ because SetUp registers it last; 100 segments higher leaves a wide gap
  // after the entries made so far.
  FarAddress pastTheEnd{static_cast<uint16_t>(memory_.segment + 100), memory_.offset};
  FarAddress top{0xFFFF, 0xFFFF};
  for (FarAddress address : {nil, otherOffset, pastTheEnd, top}) {
    EXPECT_EQ(handles_.FindKeyRoutine(address), nullptr) << Show(address);
    EXPECT_EQ(handles_.FindTextRoutine(address), nullptr) << Show(address);
    EXPECT_EQ(handles_.FindOptionText(address), nullptr) << Show(address);
    EXPECT_EQ(handles_.FindMemoryBlock(address), nullptr) << Show(address);
    EXPECT_FALSE(handles_.UpdateOptionText(address, "/Q")) << Show(address);
    handles_.Unregister(address);  // harmless
  }
  EXPECT_NE(handles_.FindKeyRoutine(key_), nullptr) << "stray unregisters removed an entry";
}

TEST_F(Registry, OptionTextsKeepAtMost255Characters) {
  std::string longText(300, 'x');
  // The letters cycle so that the kept part can be told from the dropped part. The first character
  // is A, while the last 255 characters start at index 45 and so with T (45 % 26 = 19); keeping
  // the wrong end would show.
  for (size_t i = 0; i < longText.size(); ++i) longText[i] = static_cast<char>('A' + i % 26);
  FarAddress address = handles_.RegisterOptionText(longText);
  ASSERT_NE(handles_.FindOptionText(address), nullptr);
  EXPECT_EQ(*handles_.FindOptionText(address), longText.substr(0, 255));

  // The limit itself must pass uncut: 255 characters are kept whole, and only the longer text
  // below loses its end.
  std::string exact(255, '/');
  ASSERT_TRUE(handles_.UpdateOptionText(options_, exact));
  EXPECT_EQ(*handles_.FindOptionText(options_), exact);
  ASSERT_TRUE(handles_.UpdateOptionText(options_, longText));
  EXPECT_EQ(handles_.FindOptionText(options_)->size(), 255u);
  ASSERT_TRUE(handles_.UpdateOptionText(options_, ""));
  EXPECT_EQ(*handles_.FindOptionText(options_), "");
}

TEST_F(Registry, UpdateReplacesOnlyOptionTexts) {
  EXPECT_TRUE(handles_.UpdateOptionText(options_, "/C50"));
  EXPECT_EQ(*handles_.FindOptionText(options_), "/C50");
  EXPECT_FALSE(handles_.UpdateOptionText(key_, "/C50"));
  EXPECT_NE(handles_.FindKeyRoutine(key_), nullptr) << "a failed update changed the entry";
  EXPECT_EQ(handles_.FindOptionText(key_), nullptr);
}

TEST_F(Registry, UnregisterRemovesOnlyThatEntry) {
  handles_.Unregister(text_);
  EXPECT_EQ(handles_.FindTextRoutine(text_), nullptr);
  EXPECT_FALSE(handles_.UpdateOptionText(text_, "/Q"));
  EXPECT_NE(handles_.FindKeyRoutine(key_), nullptr);
  EXPECT_NE(handles_.FindOptionText(options_), nullptr);
  EXPECT_NE(handles_.FindMemoryBlock(memory_), nullptr);
  handles_.Unregister(options_);
  EXPECT_EQ(handles_.FindOptionText(options_), nullptr);
  EXPECT_FALSE(handles_.UpdateOptionText(options_, "/Q")) << "updated a freed text";
}

TEST(HandleRegistry, ManyRegistrationsStayDistinctAndResolvable) {
  HandleRegistry handles;
  std::set<std::pair<uint16_t, uint16_t>> seen;
  std::vector<FarAddress> addresses;
  for (int i = 0; i < 1000; ++i) {
    FarAddress address = handles.RegisterOptionText(std::to_string(i));
    ASSERT_FALSE(address.IsNil()) << "registration " << i;
    ASSERT_TRUE(seen.insert({address.segment, address.offset}).second) << Show(address);
    addresses.push_back(address);
  }
  // Looking up starts only after the last registration, so an entry that a later one overwrote or
  // displaced would be found here.
  for (int i = 0; i < 1000; ++i) {
    const std::string* text = handles.FindOptionText(addresses[i]);
    ASSERT_NE(text, nullptr) << Show(addresses[i]);
    EXPECT_EQ(*text, std::to_string(i));
  }
}

}  // namespace
}  // namespace quillet::platform
