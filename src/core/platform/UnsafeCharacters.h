#pragma once

namespace quillory {

// The characters that text from outside (bundle names, other computers' records, file names in the shared
// folder) never reaches a terminal as they are, whatever the form it is printed in (log lines, tables, JSON):
// - control characters (C0, DEL, C1): they move the cursor and start terminal commands (ESC, CSI);
// - line and paragraph separators: they break a line where the reader sees none;
// - bidirectional formatting (marks, embeddings, overrides, isolates): they reorder what follows them;
// - zero-width spaces, the word joiner, invisible operators and the byte order mark: they make two
//   different names look the same.
// The zero-width joiner and non-joiner stay: emoji sequences and several scripts need them.
class UnsafeCharacters final {
public:
    static bool contains(char32_t codePoint);
};

} // namespace quillory
