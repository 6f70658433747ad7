// Footnotes of the Markdown converter: definitions taken out of the text before it
// is parsed, and their numbers, given in the order of first reference.
//
// A definition is a line "[^id]: text" (up to three spaces before it) outside fenced
// code; it goes on with the lines indented by at least one space that follow,
// blank lines between them included, and ends at the first line without
// indentation. Ids match without regard to ASCII case; the first definition of an id
// wins.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Markdown {

class FootnoteTable {
 public:
  struct Note {
    std::string id;
    std::string body;  // Markdown text of the definition, indentation removed
    int number = 0;    // 0 until first referenced
  };

  // Adds a definition unless its id is already defined.
  void define(std::string id, std::string body);
  // The number of footnote `id` (the first referenced is 1); 0 when it is undefined.
  int reference(std::string_view id);

  // Referenced notes in number order (note(0) is number 1).
  size_t used_count() const { return used_.size(); }
  const Note& used(size_t index) const { return notes_[used_[index]]; }

 private:
  std::vector<Note> notes_;
  std::unordered_map<std::string, size_t> by_id_;  // lower-cased id -> index in notes_
  std::vector<size_t> used_;
};

// The text without its footnote definitions, which go into `table`.
std::string extract_footnotes(std::string_view markdown, FootnoteTable& table);

}  // namespace Markdown
