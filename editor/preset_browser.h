#pragma once

#include <string>
#include <vector>

class TolvanePlugin;

// The preset choices of the header's preset strip, apart from its drawing. It works in one of two
// modes, looked up afresh at every call: with no preset file found by the plug-in's preset manager
// it offers the sixteen factory presets, which the plug-in applies through its faded hand-off to
// the audio thread; with at least one file it offers the files, loaded through
// TolvanePlugin::LoadProjectFromFile, and the factory table is not reachable.
//
// A file that fails to load changes nothing: neither the sound nor the name shown. Stepping passes
// over such files to the next one in the same direction, at most once round the list; a file
// chosen from the menu that fails is told about, with its name and why, through the host's
// message handler (frame::ShowUserMessage).
//
// Keeps no preset state of its own: the current preset is the plug-in's last applied factory
// preset or the preset manager's current index. A null plug-in offers nothing. Main thread only.
class PresetBrowser {
 public:
  struct MenuItem {
    std::string name;
    int tag = -1;  // factory preset index or preset file entry index
    bool ticked = false;
  };
  struct MenuGroup {
    std::string title;  // a category
    std::vector<MenuItem> items;
  };

  explicit PresetBrowser(TolvanePlugin* plugin) : mPlugin(plugin) {}

  bool IsFileMode() const;
  // "Init" before any factory preset was applied, "Default" before any file was loaded.
  std::string CurrentName() const;
  void StepPrevious() { Step(-1); }
  void StepNext() { Step(+1); }
  // A menu item's tag; one outside the current mode's range is ignored.
  void Choose(int tag);
  // Factory mode: one group per run of neighbouring records of one category, in table order.
  // File mode: the preset manager's categories in order.
  std::vector<MenuGroup> BuildMenu() const;

 private:
  void Step(int direction);
  bool LoadFile(int entry, std::string* why = nullptr);

  TolvanePlugin* mPlugin;
};
