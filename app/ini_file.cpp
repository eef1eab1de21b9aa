/*
 * Reads, looks up, edits and rewrites INI settings text, and makes chains of folders. Parse builds
 * a list of sections, each holding its entries in the order first seen. While parsing, hash sets
 * of lower-cased names drop duplicates without rescanning. Get and Set later scan that list
 * linearly, comparing without regard to case. Serialize sorts copies and leaves the stored order
 * alone. Save writes that text to a new temporary file beside the resolved target and renames it
 * over the target, while Load reads only regular files and hands their bytes to Parse.
 */
#include "app/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace frame {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Sizes must match, then each byte is compared after tolower: "ABC" equals "abc", but "ab" never
// equals "abc".
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The unsigned char cast keeps bytes above 0x7F from reaching tolower as negative values,
    // which it does not accept.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Orders names without regard to case, so "Alpha" and "alpha" compare equal and stable_sort keeps
// them in their stored order.
bool LessNoCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Strips only the end, so leading blanks of a value survive; a CR from CRLF text goes with
// trailing blanks, so " x \r" becomes " x".
std::string_view TrimValueEnd(std::string_view text) {
  while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  return text;
}

// A tab, CR or LF counts here too, so any of them inside a name or value makes it unwritable.
bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// The file a write replaces: the target of a symbolic link (followed to its end), else path.
std::string ResolveLinks(const std::string& path) {
  std::string current = path;
  // Forty hops bound a loop of links; after them, the last name reached is returned.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    // readlink writes no terminator and returns a byte count, which resize then applies.
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(current.c_str(), target.data(), target.size());
    // An error or an empty target stops the walk at the current name.
    if (length <= 0) return current;
    target.resize(static_cast<size_t>(length));
    // A relative target is read from the link's own folder: "conf/a.ini" linking to "b.ini" gives
    // "conf/b.ini".
    if (target.front() != '/') {
      const size_t slash = current.rfind('/');
      target = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
    }
    current = target;
  }
  return current;
}

// Loops over short writes and retries after EINTR; any other error returns false, and part of the
// text may already be written.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(fd, text.data() + done, text.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  IniDocument document;
  // Lower-case names seen so far, so that every line is looked up in constant time.
  std::unordered_map<std::string, size_t> sectionIndex;
  // One set of lowered key names per section, indexed like mSections, so that a repeated key keeps
  // its first value.
  std::vector<std::unordered_set<std::string>> keysBySection;
  Section* current = nullptr;
  size_t currentIndex = 0;
  // Each pass cuts off one line at '\n'; the last line needs no terminator.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    const std::string_view trimmed = TrimBlanks(TrimValueEnd(line));
    if (!trimmed.empty() && trimmed.front() == '[') {
      const size_t close = trimmed.find(']');
      // A '[' line without ']' is skipped, and the current section stays the same.
      if (close == std::string_view::npos) continue;
      const std::string_view name = TrimBlanks(trimmed.substr(1, close - 1));
      // A repeated header in any case reopens the earlier section: "[A]" followed later by "[a]"
      // adds keys to "A", and the first spelling is kept.
      auto [entry, added] = sectionIndex.try_emplace(LowerCase(name), document.mSections.size());
      if (added) {
        document.mSections.push_back(Section{std::string(name), {}});
        keysBySection.emplace_back();
      }
      currentIndex = entry->second;
      // The address is taken again here because push_back may have moved the sections.
      current = &document.mSections[currentIndex];
      continue;
    }
    // The '=' is searched for in the untrimmed line, and the key is trimmed after the split.
    const size_t equals = line.find('=');
    if (!current || equals == std::string_view::npos) continue;
    const std::string_view key = TrimBlanks(line.substr(0, equals));
    if (key.empty()) continue;
    // Only a key's first occurrence is kept: "k=1" followed by "K=2" leaves k=1.
    if (keysBySection[currentIndex].insert(LowerCase(key)).second)
      current->entries.push_back(Entry{std::string(key), std::string(TrimValueEnd(line.substr(equals + 1)))});
  }
  return document;
}

IniDocument IniDocument::Load(const std::string& path) {
  // Only a regular file is read, and opening never waits: a FIFO or a device in its place reads
  // as an empty document instead of blocking the program.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // A file that cannot be opened gives an empty document.
  if (fd < 0) return {};
  struct stat info {};
  std::string text;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    char buffer[65536];
    for (;;) {
      const ssize_t got = read(fd, buffer, sizeof(buffer));
      // An interrupted read is retried; end of file or an error stops reading and keeps what was
      // read so far.
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
  }
  close(fd);
  return Parse(text);
}

// Linear scan without regard to case; the first match wins.
IniDocument::Section* IniDocument::FindSection(std::string_view name) {
  for (Section& section : mSections)
    if (EqualNoCase(section.name, name)) return &section;
  return nullptr;
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
  for (const Section& section : mSections)
    if (EqualNoCase(section.name, name)) return &section;
  return nullptr;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  const Section* found = FindSection(section);
  if (!found) return std::nullopt;
  for (const Entry& entry : found->entries)
    if (EqualNoCase(entry.key, key)) return entry.value;
  return std::nullopt;
}

// Accepts only names that Parse reads back unchanged. Surrounding blanks are trimmed on read, ']'
// would end a section header early, '=' is where a key line splits, and a leading '[' would be
// read as a header.
bool IniDocument::IsWritableName(std::string_view name, bool isSection) {
  if (name.empty() || HasControl(name) || IsBlank(name.front()) || IsBlank(name.back())) return false;
  if (isSection) return name.find(']') == std::string_view::npos;
  return name.find('=') == std::string_view::npos && name.front() != '[';
}

// Leading blanks are allowed, since Parse keeps them; control bytes, line ends among them, would
// break the line.
bool IniDocument::IsWritableValue(std::string_view value) { return !HasControl(value); }

bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  if (!IsWritableName(section, true) || !IsWritableName(key, false) || !IsWritableValue(value)) return false;
  // Trailing blanks would not survive a read; the stored form is what a read gives back.
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  Section* found = FindSection(section);
  if (!found) {
    // A new section keeps the spelling given, and a later Set with another case finds it again.
    mSections.push_back(Section{std::string(section), {}});
    found = &mSections.back();
  }
  for (Entry& entry : found->entries) {
    if (!EqualNoCase(entry.key, key)) continue;
    // The comparison uses the trimmed value, so setting "x " over a stored "x" reports no change.
    if (entry.value == value) return false;
    entry.value = std::string(value);
    return true;
  }
  found->entries.push_back(Entry{std::string(key), std::string(value)});
  return true;
}

std::string IniDocument::Serialize() const {
  // Sorting works on a copy, so the document keeps its own order and Serialize can stay const.
  std::vector<Section> sections = mSections;
  std::stable_sort(sections.begin(), sections.end(),
                   [](const Section& a, const Section& b) { return LessNoCase(a.name, b.name); });
  std::string text;
  for (Section& section : sections) {
    std::stable_sort(section.entries.begin(), section.entries.end(),
                     [](const Entry& a, const Entry& b) { return LessNoCase(a.key, b.key); });
    text += "[" + section.name + "]\n";
    for (const Entry& entry : section.entries) text += entry.key + "=" + entry.value + "\n";
    text += "\n";
  }
  return text;
}

bool IniDocument::Save(const std::string& path) const {
  const std::string target = ResolveLinks(path);
  // Only a regular file is replaced (or a new one made); a link to a device, a FIFO or a folder
  // is refused, so that a write never turns such a node into a file.
  struct stat info {};
  // When the target does not exist, replacing is false and no mode is copied: the new file gets
  // 0644 less the umask.
  const bool replacing = lstat(target.c_str(), &info) == 0;
  if (replacing && !S_ISREG(info.st_mode)) return false;
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) return false;
  // For "/home/u/x.ini" this gives "/home/u/.x.ini.new"; a bare "x.ini" gives ".x.ini.new" in the
  // working folder.
  const std::string temporary = folder + "." + name + ".new";

  // The lock on the folder keeps a second writer from taking our temporary file away before the
  // rename.
  const int folderFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  if (flock(folderFd, LOCK_EX) != 0) {
    close(folderFd);
    return false;
  }
  // The temporary file is always a new one: whatever sits at its name (a file left by a crash,
  // a planted link) is removed, never written through.
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  // Only EEXIST leads to one unlink and one retry; any other failure leaves fd negative, and ok
  // then becomes false.
  if (fd < 0 && errno == EEXIST && unlink(temporary.c_str()) == 0)
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  // The new file keeps the permissions of the one it replaces (a private 0600 file stays private).
  bool ok = fd >= 0 && (!replacing || fchmod(fd, info.st_mode & 07777) == 0) && WriteAll(fd, Serialize()) &&
            fsync(fd) == 0;
  if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
  if (fd >= 0) {
    // After a failure the temporary file is removed; after a successful rename it already bears
    // the target's name.
    if (!ok) unlink(temporary.c_str());
    close(fd);
  }
  close(folderFd);  // ends the lock
  return ok;
}

// Visits each prefix that ends before a '/', searching from index 1 so that a leading '/' adds no
// empty step: "a/b/c" visits "a", "a/b", then "a/b/c".
bool MakeFolders(const std::string& path) {
  struct stat info {};
  if (path.empty()) return false;
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && stat(prefix.c_str(), &info) != 0) {
      // EEXIST is accepted, which covers a folder made by someone else between the stat and the
      // mkdir.
      if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (slash == std::string::npos) break;
  }
  // True only when the whole path is a folder at the end, whether it was made now or existed
  // already.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace frame
