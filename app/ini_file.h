#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

// A settings file in private-profile INI form: "[section]" lines, each followed by
// "key=value" lines. Section and key names match without regard to case. A key line splits at
// its first "="; the key loses its surrounding blanks and tabs, the value only its trailing
// blanks, tabs and line ends, so a value that starts with a blank keeps it. Values are read
// whole. Lines that are neither are skipped, and so are keys before the first section. A leading
// UTF-8 byte-order mark is skipped. Parsing takes time in proportion to the text's length.
//
// Written form: sections and their keys sorted by name without regard to case, each section
// followed by an empty line. Sections and keys the program does not know are kept.
class IniDocument {
 public:
  static IniDocument Parse(std::string_view text);
  // A missing or unreadable file, or anything but a regular file, reads as an empty document;
  // opening never blocks.
  static IniDocument Load(const std::string& path);

  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  // Stores a value. False (nothing changed) when it equals the stored one, or when a name or the
  // value cannot be written as one line: a control character anywhere, "=" or a surrounding
  // blank in a key, "]" or a surrounding blank in a section, an empty name.
  bool Set(std::string_view section, std::string_view key, std::string_view value);

  std::string Serialize() const;
  // Replaces the file in one step: under an exclusive lock on the folder, creates "." + name +
  // ".new" beside it afresh (removing whatever was there), flushes it and renames it over the
  // file. A symbolic link is followed, so its target is replaced, when that target is a regular
  // file or does not exist yet. False, with the old file untouched, when any step fails or the
  // target is anything else.
  bool Save(const std::string& path) const;

  static bool IsWritableName(std::string_view name, bool isSection);
  static bool IsWritableValue(std::string_view value);

 private:
  struct Entry {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<Entry> entries;
  };

  Section* FindSection(std::string_view name);
  const Section* FindSection(std::string_view name) const;

  std::vector<Section> mSections;
};

// Creates a folder and every missing parent (mode 0755). True when the folder exists afterwards.
bool MakeFolders(const std::string& path);

}  // namespace frame
