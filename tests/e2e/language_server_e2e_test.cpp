// recase --lsp end to end: Neovim's built-in LSP client formats a Pascal and an SQL file
// through the server, each with the dictionary of its name, and gets the --in-place result; a
// client of this test's own sends framed garbage, and the server answers each message and lives on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/run_program.h"

namespace recase::e2e {
namespace {

// Runs the command through std::system and decodes its wait status: a plain exit gives the exit
// code, an end by signal gives -1. So comparing with 0 accepts a normal, successful exit and
// nothing else.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kBuild = RECASE_BUILD_DIR;

// The length counts the bytes of the body alone, and nothing follows the body, so framed texts can
// be joined into one input stream. For instance, the two bytes \x01\x02 are sent under
// "Content-Length: 2".
std::string framed(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(LanguageServerE2eTest, NeovimFormatsAsInPlaceDoes) {
  if (shell("command -v nvim >/dev/null") != 0) GTEST_SKIP() << "Neovim is not installed";
  const Sandbox box;
  struct Case {
    std::string name, text;
    std::vector<std::string> dictionary;
  };
  const std::vector<Case> cases = {
      {"prog.pas",
       "PROGRAM demo;\n{ BEGIN stays }\nVAR i: INTEGER;\nbegin\n  WRITELN('End'); \xC3\xA9 := 1;\n"
       "  FOR i := 1 TO 3 DO writeln(i)\nEND.\n",
       {}},
      {"q.sql",
       "select A.x FROM t AS a -- SELECT\nWHERE a.y IS NOT null ORDER BY 1;\n",
       {}},  // one server; the document's name chooses the SQL dictionary
  };
  for (const Case& c : cases) {
    box.write(c.name, c.text);
    // A second copy goes through the command line and becomes the expected text. Its prefix keeps
    // the extension, so a dictionary chosen by file name is the same for both copies.
    box.write("expected-" + c.name, c.text);
    std::string args;
    for (const std::string& word : c.dictionary) args += " '" + word + "'";
    ASSERT_EQ(shell("'" + kBuild + "/recase' --in-place -q" + args + " '" +
                    box.path("expected-" + c.name) + "'"),
              0);
    // One argument per line, carried in an environment variable. The single quotes around it below
    // keep the shell from splitting it at newlines or at spaces in the build path.
    std::string command = kBuild + "/recase\n--lsp\n";
    for (const std::string& word : c.dictionary) command += word + "\n";
    // HOME and XDG_STATE_HOME point into the sandbox, which keeps the editor away from the user's
    // own files. The timeout turns a hung editor or server into a nonzero status instead of a test
    // that never ends.
    const std::string run =
        "RECASE_LSP_CMD='" + command + "' FILE='" + box.path(c.name) + "' OUT='" +
        box.path("out.txt") + "' HOME='" + box.dir() + "' XDG_STATE_HOME='" + box.dir() +
        "' timeout 60 nvim --headless "
        "--clean -n -u NONE -c 'luafile " +
        std::string(RECASE_SOURCE_DIR) + "/tests/e2e/tools/nvim_lsp.lua' >/dev/null 2>&1";
    EXPECT_EQ(shell(run), 0) << c.name;
    EXPECT_NE(box.read("expected-" + c.name), c.text) << c.name;  // there is something to do
    EXPECT_EQ(box.read(c.name), box.read("expected-" + c.name)) << c.name;
    // An empty report fails the first condition and a count of zero the second, so the client must
    // have received diagnostics as well as the formatting.
    const std::string out = box.read("out.txt");
    EXPECT_TRUE(out.starts_with("diagnostics ") && out != "diagnostics 0\n") << c.name << out;
  }
}

// The README's filter recipe for Vim and Neovim: the buffer through recase, named by the file.
TEST(LanguageServerE2eTest, EditorFiltersRespellAsInPlaceDoes) {
  const Sandbox box;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"prog.pas", "PROGRAM demo;\nBEGIN WRITELN('End') END.\n"},
      {"q.sql", "select x FROM t -- select\n;\n"},
  };
  // Counts the editors found, because a missing one is passed over: the test is skipped at the end
  // only if neither ran.
  int editors = 0;
  for (const std::string editor : {"vim", "nvim"}) {
    if (shell("command -v " + editor + " >/dev/null") != 0) continue;
    ++editors;
    for (const auto& [name, text] : files) {
      // Written anew for each editor, since the one before saved its respelled text over the same
      // file.
      box.write(name, text);
      box.write("expected-" + name, text);
      ASSERT_EQ(
          shell("'" + kBuild + "/recase' --in-place -q '" + box.path("expected-" + name) + "'"), 0);
      // The first % is the range, the whole buffer; the later one Vim replaces with the name of
      // the current file. The final - makes recase read the buffer from standard input.
      const std::string filter = "%!'" + kBuild + "/recase' -q --stdin-filename=% -";
      EXPECT_EQ(shell("cd '" + box.dir() + "' && HOME='" + box.dir() + "' timeout 60 " + editor +
                      " -u NONE -i NONE -N -es -c \"" + filter + "\" -c wq " + name +
                      " </dev/null >/dev/null 2>&1"),
                0)
          << editor << " " << name;
      EXPECT_NE(box.read("expected-" + name), text) << name;
      EXPECT_EQ(box.read(name), box.read("expected-" + name)) << editor << " " << name;
    }
  }
  if (editors == 0) GTEST_SKIP() << "neither Vim nor Neovim is installed";
}

TEST(LanguageServerE2eTest, GarbageGetsErrorsAndTheServerLivesOn) {
  const Sandbox box;
  // The dictionary wants small letters, so the BEGIN opened below gives the server something to
  // report and to edit.
  box.write("recase.KEY", "begin\nend\n");
  box.write("recase.CMT", "{ }\n");
  ASSERT_EQ(box.run({"-M"}).status, 2);
  const std::string init =
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{\"capabilities\":{}}}";
  // The two bad headers have no body, so the next header must be read right after their blank
  // line. The two bad bodies are framed with their true length: {"id":2, is announced as 8 bytes,
  // so only its JSON is broken.
  std::string input = framed(init) + "Content-Type: none\r\n\r\n" + "Content-Length: nine\r\n\r\n" +
                      framed("{\"id\":2,") + framed("\x01\x02") +
                      framed("{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"x/y\"}") +
                      framed(
                          "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":"
                          "{\"textDocument\":{\"uri\":\"file:///a.pas\",\"version\":1,"
                          "\"text\":\"BEGIN\"}}}") +
                      framed(
                          "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"textDocument/formatting\","
                          "\"params\":{\"textDocument\":{\"uri\":\"file:///a.pas\"}}}") +
                      framed("{\"jsonrpc\":\"2.0\",\"id\":5,\"method\":\"shutdown\"}") +
                      framed("{\"jsonrpc\":\"2.0\",\"method\":\"exit\"}");
  const RunResult r = box.run({"--lsp"}, input);
  EXPECT_EQ(r.status, 0) << r.errors;
  const std::vector<std::string> expected = {
      "\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"capabilities\"",
      "\"error\":{\"code\":-32700,\"message\":\"a message header without Content-Length\"}",
      "\"error\":{\"code\":-32700,\"message\":\"a Content-Length that is no length: nine\"}",
      "\"error\":{\"code\":-32700,\"message\":\"the message is no JSON\"}",
      "\"error\":{\"code\":-32700,\"message\":\"the message is no JSON\"}",
      "\"error\":{\"code\":-32601,\"message\":\"no method x/y\"},\"id\":3",
      "\"method\":\"textDocument/publishDiagnostics\"",
      "\"jsonrpc\":\"2.0\",\"id\":4,\"result\":[{\"range\":",
      "\"jsonrpc\":\"2.0\",\"id\":5,\"result\":null",
  };
  // Each search starts behind the previous match, which checks the order of the answers too, and
  // makes the two equal "no JSON" entries need two separate answers. A part that is not found
  // leaves the position alone, so the later ones are still checked.
  std::size_t at = 0;
  for (const std::string& part : expected) {
    const std::size_t found = r.output.find(part, at);
    EXPECT_NE(found, std::string::npos) << part << "\nin " << r.output.substr(at);
    if (found != std::string::npos) at = found + part.size();
  }
  // The end of the input without exit, or exit without shutdown: status 1.
  EXPECT_EQ(box.run({"--lsp"}, framed(init)).status, 1);
  EXPECT_EQ(
      box.run({"--lsp"}, framed(init) + framed("{\"jsonrpc\":\"2.0\",\"method\":\"exit\"}")).status,
      1);
  // The server takes its documents from the client, so a path beside --lsp is a usage error.
  EXPECT_EQ(box.run({"--lsp", "x.pas"}).status, 64);
}

TEST(LanguageServerE2eTest, EachDocumentIsGovernedByTheProjectFileAboveIt) {
  const Sandbox box;
  box.write("recase.KEY", "begin\nend\n");
  box.write("recase.CMT", "{ }\n");
  ASSERT_EQ(box.run({"-M"}).status, 2);
  ASSERT_EQ(::mkdir(box.path("proj").c_str(), 0755), 0);
  // The opposite of the default lists above: here capitals are right, so a diagnostic shows which
  // dictionary was used.
  box.write("proj/upper.KEY", "BEGIN\nEND\n");
  box.write("proj/upper.CMT", "{ }\n");
  ASSERT_EQ(box.run({"-M", "-Pproj/upper"}).status, 2);
  box.write("proj/.recase", "--language=*.pas=upper\n");
  // Both arguments go into the JSON unescaped, so they must hold no quotes, backslashes or line
  // breaks.
  const auto open = [](const std::string& uri, const std::string& text) {
    return framed(
        "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{"
        "\"textDocument\":{\"uri\":\"" +
        uri + "\",\"version\":1,\"text\":\"" + text + "\"}}}");
  };
  // Each Pascal text is spelled against its own dictionary but as the other one wants it. Were
  // proj/a.pas checked with the default lists, its "begin" would be right and bring no diagnostic.
  // The name c.txt fits neither dictionary.
  const std::string input =
      framed("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"initialize\",\"params\":{}}") +
      open("file://" + box.path("proj/a.pas"), "begin") +
      open("file://" + box.path("b.pas"), "BEGIN") + open("file://" + box.path("c.txt"), "BEGIN") +
      framed("{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"shutdown\"}") +
      framed("{\"jsonrpc\":\"2.0\",\"method\":\"exit\"}");
  const RunResult r = box.run({"--lsp"}, input);
  EXPECT_EQ(r.status, 0) << r.errors;
  const std::size_t a = r.output.find("'begin' is spelled 'BEGIN'");
  const std::size_t b = r.output.find("'BEGIN' is spelled 'begin'");
  const std::size_t c = r.output.find("no dictionary takes this file's name");
  EXPECT_NE(a, std::string::npos) << r.output;
  EXPECT_NE(b, std::string::npos) << r.output;
  EXPECT_NE(c, std::string::npos) << r.output;
  // The diagnostics must come in the order of opening. This alone would miss an absent last one,
  // as npos is greater than any position found, hence the separate checks above.
  EXPECT_TRUE(a < b && b < c) << r.output;
}

}  // namespace
}  // namespace recase::e2e
