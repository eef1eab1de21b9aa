#pragma once

#include <memory>
#include <string>
#include <vector>

namespace frame::gfx {

// A pop-up menu model: items with text, tag, check mark and enabled state, and items that head a
// submenu. The toolkit shows it natively and later tells the control which item was chosen: it
// sets the chosen index of the menu (or submenu) that holds the item and hands that menu to the
// control's OnPopupMenuSelection. Items that head a submenu, disabled items and separators are
// never delivered as a choice. Main thread only.
class PopupMenu {
 public:
  class Item {
   public:
    enum EFlags { kNoFlags = 0, kDisabled = 1, kChecked = 2, kTitle = 4, kSeparator = 8 };

    Item(const char* text, int flags = kNoFlags, int tag = -1);
    Item(const char* text, std::unique_ptr<PopupMenu> submenu);

    const std::string& GetText() const { return mText; }
    void SetText(const char* text) { mText = text ? text : ""; }
    int GetTag() const { return mTag; }
    void SetTag(int tag) { mTag = tag; }
    bool GetEnabled() const { return !(mFlags & kDisabled); }
    void SetEnabled(bool enabled);
    bool GetChecked() const { return (mFlags & kChecked) != 0; }
    void SetChecked(bool checked);
    bool GetIsTitle() const { return (mFlags & kTitle) != 0; }
    bool GetIsSeparator() const { return (mFlags & kSeparator) != 0; }
    PopupMenu* GetSubmenu() const { return mSubmenu.get(); }
    // Whether choosing this item is delivered to the control.
    bool IsChoosable() const { return GetEnabled() && !GetIsTitle() && !GetIsSeparator() && !mSubmenu; }

   private:
    std::string mText;
    int mFlags = kNoFlags;
    int mTag = -1;
    std::unique_ptr<PopupMenu> mSubmenu;
  };

  explicit PopupMenu(const char* rootTitle = "", int prefix = 0, bool multiCheck = false);
  PopupMenu(const PopupMenu&) = delete;
  PopupMenu& operator=(const PopupMenu&) = delete;

  // Appends an item and returns it (owned by the menu). A tag of -1 gives the item its index.
  Item* AddItem(const char* text, int tag = -1, int flags = Item::kNoFlags);
  // Appends an item heading the submenu, which the menu takes over.
  Item* AddItem(const char* text, std::unique_ptr<PopupMenu> submenu);
  Item* AddItem(const char* text, PopupMenu* submenu) { return AddItem(text, std::unique_ptr<PopupMenu>(submenu)); }
  void AddSeparator();

  int NItems() const { return static_cast<int>(mItems.size()); }
  Item* GetItem(int index) const;  // null outside 0..NItems() - 1
  // The item with the tag, or null.
  Item* GetItemWithTag(int tag) const;
  bool HasSubmenus() const;

  int GetChosenItemIdx() const { return mChosenItemIdx; }
  void SetChosenItemIdx(int index) { mChosenItemIdx = index; }
  // The chosen item, or null when the chosen index names none.
  Item* GetChosenItem() const { return GetItem(mChosenItemIdx); }

  // Ticks the item at index; unless multi-check is on, every other item is unticked.
  void CheckItem(int index, bool checked = true);
  void CheckItemAlone(int index);
  void EnableItem(int index, bool enabled);

  // Numbering shown before each item's text: 0 none, 1 "1: ", 2 "001: " (counted from 1).
  int GetPrefix() const { return mPrefix; }
  void SetPrefix(int prefix) { mPrefix = prefix; }
  // The text an item is shown with, prefix included.
  std::string GetDisplayText(int index) const;
  bool GetMultiCheck() const { return mMultiCheck; }
  void SetMultiCheck(bool multiCheck) { mMultiCheck = multiCheck; }
  const std::string& GetRootTitle() const { return mRootTitle; }
  void SetRootTitle(const char* title) { mRootTitle = title ? title : ""; }

  // Empties the menu: no items or submenus, no chosen item; with resetEverything also no title,
  // prefix 0 and single check.
  void Clear(bool resetEverything = true);

 private:
  std::string mRootTitle;
  int mPrefix = 0;
  bool mMultiCheck = false;
  int mChosenItemIdx = -1;
  std::vector<std::unique_ptr<Item>> mItems;
};

}  // namespace frame::gfx
