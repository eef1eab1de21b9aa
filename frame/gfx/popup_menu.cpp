/*
 * Builds menus from owned items, each carrying text, flags, a tag and possibly an owned submenu.
 * An item's position is its index, which item lookup, the check and enable calls and the chosen
 * index all use. Tags are a separate key, found by linear search.
 */
#include "frame/gfx/popup_menu.h"

#include <cstdio>

namespace frame::gfx {

PopupMenu::Item::Item(const char* text, int flags, int tag) : mText(text ? text : ""), mFlags(flags), mTag(tag) {}

PopupMenu::Item::Item(const char* text, std::unique_ptr<PopupMenu> submenu)
    : mText(text ? text : ""), mSubmenu(std::move(submenu)) {}

void PopupMenu::Item::SetEnabled(bool enabled) { mFlags = enabled ? (mFlags & ~kDisabled) : (mFlags | kDisabled); }

void PopupMenu::Item::SetChecked(bool checked) { mFlags = checked ? (mFlags | kChecked) : (mFlags & ~kChecked); }

PopupMenu::PopupMenu(const char* rootTitle, int prefix, bool multiCheck)
    : mRootTitle(rootTitle ? rootTitle : ""), mPrefix(prefix), mMultiCheck(multiCheck) {}

PopupMenu::Item* PopupMenu::AddItem(const char* text, int tag, int flags) {
  // A default tag equals the index the item is about to get, because NItems() is read before the
  // push.
  if (tag < 0) tag = NItems();
  mItems.push_back(std::make_unique<Item>(text, flags, tag));
  return mItems.back().get();
}

PopupMenu::Item* PopupMenu::AddItem(const char* text, std::unique_ptr<PopupMenu> submenu) {
  mItems.push_back(std::make_unique<Item>(text, std::move(submenu)));
  // The tag is set after the push, so NItems() - 1 is this item's own index.
  mItems.back()->SetTag(NItems() - 1);
  return mItems.back().get();
}

void PopupMenu::AddSeparator() { mItems.push_back(std::make_unique<Item>("", Item::kSeparator, NItems())); }

PopupMenu::Item* PopupMenu::GetItem(int index) const {
  return index >= 0 && index < NItems() ? mItems[static_cast<size_t>(index)].get() : nullptr;
}

PopupMenu::Item* PopupMenu::GetItemWithTag(int tag) const {
  for (const auto& item : mItems)
    if (item->GetTag() == tag) return item.get();
  return nullptr;
}

bool PopupMenu::HasSubmenus() const {
  for (const auto& item : mItems)
    if (item->GetSubmenu()) return true;
  return false;
}

void PopupMenu::CheckItem(int index, bool checked) {
  // Ticking in single-check mode unticks every other item; unticking, or any change in multi-check
  // mode, touches only this one.
  if (checked && !mMultiCheck) {
    CheckItemAlone(index);
    return;
  }
  if (Item* item = GetItem(index)) item->SetChecked(checked);
}

void PopupMenu::CheckItemAlone(int index) {
  for (int i = 0; i < NItems(); ++i) mItems[static_cast<size_t>(i)]->SetChecked(i == index);
}

void PopupMenu::EnableItem(int index, bool enabled) {
  if (Item* item = GetItem(index)) item->SetEnabled(enabled);
}

std::string PopupMenu::GetDisplayText(int index) const {
  const Item* item = GetItem(index);
  if (!item) return {};
  char number[16] = "";
  // Example: index 4 shows as "5: " with prefix 1 and as "005: " with prefix 2; any other prefix
  // adds nothing.
  if (mPrefix == 1) std::snprintf(number, sizeof number, "%d: ", index + 1);
  if (mPrefix == 2) std::snprintf(number, sizeof number, "%03d: ", index + 1);
  return number + item->GetText();
}

void PopupMenu::Clear(bool resetEverything) {
  mItems.clear();
  // The chosen index goes back to -1, so GetChosenItem returns null until a new choice is set.
  mChosenItemIdx = -1;
  if (resetEverything) {
    mRootTitle.clear();
    mPrefix = 0;
    mMultiCheck = false;
  }
}

}  // namespace frame::gfx
