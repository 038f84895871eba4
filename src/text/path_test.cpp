#include "text/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recase {
namespace {

TEST(SplitPathTest, SplitsDirectoryNameAndExtension) {
  struct Case {
    std::string path, dir, name, ext;
  };
  const std::string d300 = "/" + std::string(300, 'd') + "/";
  const std::string d255 = "/" + std::string(253, 'e') + "/";
  const std::vector<Case> cases = {
      {"C:\\TOOLS\\CONV.EXE", "C:\\TOOLS\\", "CONV", ".EXE"},
      {"A:NAME.TXT", "A:", "NAME", ".TXT"},
      {"C:\\DIR.X\\FILE", "C:\\DIR.X\\", "FILE", ""},  // a "." in the directory is no extension
      {"verylongname.text", "", "verylong", ".tex"},
      {"name.tar.gz", "", "name", ".tar"},     // the first "." starts the extension
      {"abcdefghij.k", "", "abcdefgh", ".k"},  // the cut name does not move the extension
      {".hidden", "", "", ".hid"},
      {"name.", "", "name", "."},
      {"", "", "", ""},
      {"dir/", "dir/", "", ""},
      {"d:\\dic\\", "d:\\dic\\", "", ""},
      // "/" separates like "\" and ":".
      {"C:/DIR/FILE.TXT", "C:/DIR/", "FILE", ".TXT"},
      {"/usr/local/bin/recase", "/usr/local/bin/", "recase", ""},
      {"a.b/c", "a.b/", "c", ""},
      {"a\\b/c:d.e", "a\\b/c:", "d", ".e"},
      // A "\" or ":" after a Shift-JIS lead byte is the character's second byte.
      {"C:\\\x95\x5C.TXT", "C:\\", "\x95\x5C", ".TXT"},
      {"\x95\x5C\\x", "\x95\x5C\\", "x", ""},
      {"\x95:A", "", "\x95:A", ""},
      {"dir/\x95", "dir/", "\x95", ""},  // a lead byte at the very end
      // "/" is never a second byte: it separates right after a lead byte too.
      {"\x95/name.c", "\x95/", "name", ".c"},
      {"\xE3\x81\x82/x.txt", "\xE3\x81\x82/", "x", ".txt"},  // UTF-8 "あ/"
      {"/home/\xE3\x81\x82\xE3\x81\x84/f", "/home/\xE3\x81\x82\xE3\x81\x84/", "f", ""},
      // The directory part is kept whole, however long; the name begins after its last separator.
      {d255 + "f.c", d255, "f", ".c"},
      {d300 + "file.txt", d300, "file", ".txt"},
  };
  for (const Case& c : cases) {
    const PathParts parts = splitPath(c.path);
    EXPECT_EQ(parts.dir, c.dir) << "'" << c.path << "'";
    EXPECT_EQ(parts.name.view(), c.name) << "'" << c.path << "'";
    EXPECT_EQ(parts.ext.view(), c.ext) << "'" << c.path << "'";
  }
}

}  // namespace
}  // namespace recase
